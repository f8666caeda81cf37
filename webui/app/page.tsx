import { FleetDashboard } from "@/components/fleet/fleet-dashboard";

export default function FleetPage() {
  return <FleetDashboard />;
}
