import { AlertsPage } from "@/components/alerts/alerts-page";

export default function AlertsRoutePage() {
  return <AlertsPage />;
}
