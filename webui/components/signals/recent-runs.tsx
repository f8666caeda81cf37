import { cn } from "@/lib/cn";
import type { InventoryRun } from "@/lib/signals";
import { RECENT_RUNS, runPlace, utcShown } from "@/lib/signals-rules";

export function RecentRuns({ runs }: { runs: InventoryRun[] }) {
  return (
    <div>
      <h3 className="text-xs font-semibold uppercase tracking-wide text-fg-subtle">Recent Runs</h3>
      <ul className="mt-2 space-y-2">
        {runs.slice(0, RECENT_RUNS).map((r) => (
          <li key={r.id} className="rounded-lg border border-line px-3 py-2 text-sm">
            <div className="flex flex-wrap items-baseline justify-between gap-x-3">
              <span className="font-mono text-xs text-fg-strong">#{r.id}</span>
              <span className={cn("text-xs font-medium", r.status === "ok" ? "text-fg-success" : "text-fg-warning")}>
                {r.status ?? "-"}
              </span>
            </div>
            <div className="mt-0.5 break-words text-xs text-fg-muted">{runPlace(r.location, r.notes)}</div>
            <div className="mt-0.5 font-mono text-[11px] text-fg-subtle">{utcShown(r.started_utc)}</div>
          </li>
        ))}
      </ul>
    </div>
  );
}
