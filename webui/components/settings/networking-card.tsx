import { Network } from "lucide-react";
import { Card } from "@/components/ui/card";
import { InfoRow } from "./info-row";

export function NetworkingCard() {
  return (
    <Card title="Networking" description="Defined libvirt networks the appliance fleet attaches to.">
      <div className="divide-y divide-line">
        <InfoRow
          icon={Network}
          label="ambrel-onprem"
          value="10.42.0.0/24"
          hint="NATed to the host's default route. Static reservations: networking 10.42.0.10, logs .20, models .30."
        />
        <InfoRow icon={Network} label="default (libvirt)" value="192.168.122.0/24" hint="Stock libvirt NAT bridge. Unused by the appliance fleet." />
      </div>
    </Card>
  );
}
