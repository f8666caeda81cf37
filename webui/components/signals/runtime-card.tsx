import { LabelValue } from "@/components/ops/label-value";
import { Card } from "@/components/ui/card";
import { cn } from "@/lib/cn";
import type { CyberAnswer } from "@/lib/health";
import type { SignalsStatus } from "@/lib/signals-rules";

export function RuntimeCard({ health, status }: { health: CyberAnswer | undefined; status: SignalsStatus }) {
  return (
    <Card
      title="Runtime"
      action={
        <span
          className={cn(
            "rounded-full px-2 py-0.5 text-xs font-medium ring-1 ring-inset",
            status.healthy
              ? "bg-emerald-500/10 text-emerald-700 ring-emerald-500/30 dark:text-emerald-300"
              : "bg-amber-500/10 text-amber-800 ring-amber-500/30 dark:text-amber-300",
          )}
        >
          {status.status}
        </span>
      }
    >
      <dl className="divide-y divide-line">
        <LabelValue label="VM" value="VELLMOOR-CYBER-001" />
        <LabelValue label="Name" value={health?.name || "vellmoor-cyber"} />
        <LabelValue label="Version" value={health?.version || "unknown"} />
        <LabelValue label="Log plane" value={health?.log_plane || "vellmoor-logging"} />
      </dl>
    </Card>
  );
}
