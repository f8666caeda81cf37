import { cn } from "@/lib/cn";
import type { VmMetrics } from "@/lib/vm";
import { clampRatio, usageColour } from "@/lib/vm-rules";

const BARS = [
  ["CPU", "cpu_pct"],
  ["RAM", "mem_pct"],
  ["Disk", "disk_pct"],
] as const;

export function MetricBars({ metrics, layout = "row" }: { metrics?: VmMetrics | null; layout?: string }) {
  return (
    <div className={cn("grid grid-cols-3", layout === "row" ? "min-w-[220px] gap-3" : "gap-4")}>
      {BARS.map(([label, field]) => {
        const value = metrics?.[field];
        const known = metrics !== null && metrics !== undefined && typeof value === "number";
        const ratio = known ? clampRatio(value / 100) : 0;
        return (
          <div key={label} data-metric={label}>
            <div className="flex items-baseline justify-between">
              <span className="text-[11px] text-fg-subtle">{label}</span>
              <span className="font-mono text-[11px] text-fg-default">{known ? `${Math.round(100 * ratio)}%` : "—"}</span>
            </div>
            {/* Without metrics only the track fades: its texts must still read. */}
            <div className={cn("mt-1 h-1.5 overflow-hidden rounded-full bg-surface-mute", !metrics && "opacity-50")}>
              {known && (
                <div
                  className="h-full rounded-full"
                  style={{ width: `${100 * ratio}%`, background: usageColour(ratio) }}
                />
              )}
            </div>
          </div>
        );
      })}
    </div>
  );
}
