import { TelemetryPage } from "@/components/telemetry/telemetry-page";

export default function TelemetryRoutePage() {
  return <TelemetryPage />;
}
