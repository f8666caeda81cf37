"use client";

import { cn } from "@/lib/cn";
import { TELEMETRY_SERIES, type SeriesKey } from "@/lib/telemetry-rules";

/** One pill per series, in its colour; a click hides or shows its line. */
export function LegendToggles({ hidden, onToggle }: { hidden: ReadonlySet<SeriesKey>; onToggle: (key: SeriesKey) => void }) {
  return (
    <div className="flex flex-wrap gap-2" role="group" aria-label="Series">
      {TELEMETRY_SERIES.map((s) => (
        <button
          key={s.key}
          type="button"
          aria-pressed={!hidden.has(s.key)}
          onClick={() => onToggle(s.key)}
          style={{ borderColor: s.colour }}
          className={cn(
            "inline-flex h-7 items-center gap-1.5 rounded-full border bg-surface px-3 text-xs font-medium text-fg-default transition-opacity",
            "focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-brand-500",
            hidden.has(s.key) && "opacity-40",
          )}
        >
          <span aria-hidden="true" className="h-2 w-2 rounded-full" style={{ background: s.colour }} />
          {s.label}
        </button>
      ))}
    </div>
  );
}
