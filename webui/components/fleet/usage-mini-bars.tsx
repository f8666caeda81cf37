import { cn } from "@/lib/cn";
import type { VmMetrics } from "@/lib/vm";
import { clampRatio, usageColour } from "@/lib/vm-rules";

const BARS = [
  ["CPU", "cpu_pct"],
  ["RAM", "mem_pct"],
  ["Disk", "disk_pct"],
] as const;

/**
 * Three thin usage bars side by side (micro tiles and table rows): a fill
 * only for a known share above 0, never narrower than 0.25rem.
 */
export function UsageMiniBars({ metrics, track, className }: { metrics?: VmMetrics | null; track: string; className?: string }) {
  return (
    <div className={cn("grid grid-cols-3 gap-1", className)}>
      {BARS.map(([label, field]) => {
        const pct = metrics?.[field];
        const known = typeof pct === "number";
        const ratio = known ? clampRatio(pct / 100) : 0;
        return (
          <div
            key={label}
            data-usage={label}
            title={known ? `${label}: ${Math.round(100 * ratio)}%` : `${label}: —`}
            className={cn("h-1.5 overflow-hidden rounded-full", track)}
          >
            {known && ratio > 0 && (
              <div
                className="h-full rounded-full"
                style={{ width: `max(${(100 * ratio).toFixed(1)}%, 0.25rem)`, background: usageColour(ratio) }}
              />
            )}
          </div>
        );
      })}
    </div>
  );
}
