"use client";

import { useMemo, useState } from "react";
import { Skeleton } from "@/components/ui/skeleton";
import { cn } from "@/lib/cn";
import { useVmMetrics } from "@/lib/swr/use-vm-metrics";
import { DEFAULT_RANGE, METRICS_RANGES, offlineBands, uptimeSummary, type MetricsRange } from "@/lib/vm-history";
import { HistoryChart } from "./history-chart";

function RangeSwitch({ value, onChange }: { value: MetricsRange; onChange: (r: MetricsRange) => void }) {
  return (
    <div role="group" aria-label="Range" className="inline-flex rounded-md border border-line bg-surface-subtle p-0.5">
      {METRICS_RANGES.map((r) => (
        <button
          key={r}
          type="button"
          aria-pressed={r === value}
          onClick={() => onChange(r)}
          className={cn(
            "h-7 min-w-9 rounded px-2 text-xs font-medium transition-colors",
            "focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-brand-500",
            r === value ? "bg-surface text-fg-strong shadow-sm ring-1 ring-line" : "text-fg-muted hover:text-foreground",
          )}
        >
          {r}
        </button>
      ))}
    </div>
  );
}

/** The "Resource history" card's body: the range switch, the uptime summary and the chart. */
export function ResourceHistory({ name }: { name: string }) {
  const [range, setRange] = useState<MetricsRange>(DEFAULT_RANGE);
  const { samples, error } = useVmMetrics(name, range);
  const bands = useMemo(() => (samples ? offlineBands(samples) : []), [samples]);
  const uptime = useMemo(() => (samples ? uptimeSummary(samples, bands) : null), [samples, bands]);

  let area;
  if (error !== undefined) area = <p className="text-sm text-fg-error select-text">Error: {error}</p>;
  else if (samples === undefined) area = <Skeleton className="h-full w-full" />;
  else if (samples.length < 2) area = <p className="text-sm text-fg-muted">Not enough samples in this range.</p>;
  else area = <HistoryChart samples={samples} bands={bands} range={range} />;

  return (
    <div className="space-y-3">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <RangeSwitch value={range} onChange={setRange} />
        {uptime && (
          <p className="flex flex-wrap items-center gap-x-3 gap-y-1 text-xs text-fg-muted" data-uptime="">
            <span className="inline-flex items-center gap-1.5">
              <span aria-hidden="true" className="h-2 w-2 rounded-full bg-emerald-500" />
              {uptime.online}
            </span>
            <span className="inline-flex items-center gap-1.5">
              <span aria-hidden="true" className="h-2 w-2 rounded-full bg-zinc-400" />
              {uptime.offline}
              {uptime.share && <span>{uptime.share}</span>}
            </span>
          </p>
        )}
      </div>
      <div className="h-64 w-full min-w-0" data-history-chart="">
        {area}
      </div>
    </div>
  );
}
