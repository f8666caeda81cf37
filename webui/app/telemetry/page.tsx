import { RoutePlaceholder } from "@/components/frame/route-placeholder";

export default function TelemetryPage() {
  return <RoutePlaceholder title="Telemetry" />;
}
