import { RoutePlaceholder } from "@/components/frame/route-placeholder";

export default function FleetPage() {
  return <RoutePlaceholder title="All VMs" />;
}
