import { Info } from "lucide-react";
import { Card } from "@/components/ui/card";
import { InfoRow } from "./info-row";

export function AboutCard() {
  return (
    <Card title="About" description="Version + footer info.">
      <div className="divide-y divide-line">
        <InfoRow icon={Info} label="Version" value="v0.16.0" />
        <InfoRow icon={Info} label="Backend" value="qemu:///system + qemu:///session" />
        <InfoRow icon={Info} label="UI stack" value="Next.js + Tailwind v4 + Untitled UI tokens + xterm.js + Recharts" />
        <InfoRow icon={Info} label="Native shell" value="WebKitGTK (vellmoor)" />
      </div>
    </Card>
  );
}
