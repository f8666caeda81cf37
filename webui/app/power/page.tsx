import { PowerPage } from "@/components/power/power-page";

export default function PowerRoutePage() {
  return <PowerPage />;
}
