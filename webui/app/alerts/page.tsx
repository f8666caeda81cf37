import { RoutePlaceholder } from "@/components/frame/route-placeholder";

export default function AlertsPage() {
  return <RoutePlaceholder title="Alerts" />;
}
