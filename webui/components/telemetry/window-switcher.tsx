"use client";

import { cn } from "@/lib/cn";
import { TELEMETRY_WINDOWS, type WindowLabel } from "@/lib/telemetry-rules";

/** One button per window; the chosen one in the soft brand colour. */
export function WindowSwitcher({ value, onChange }: { value: WindowLabel; onChange: (w: WindowLabel) => void }) {
  return (
    <div role="group" aria-label="Window" className="flex flex-wrap gap-1" data-window-switcher="">
      {TELEMETRY_WINDOWS.map(({ label }) => (
        <button
          key={label}
          type="button"
          aria-pressed={label === value}
          onClick={() => onChange(label)}
          className={cn(
            "h-7 min-w-9 rounded-md border px-2 text-xs font-medium transition-colors",
            "focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-brand-500",
            label === value
              ? "border-ring-brand-soft bg-brand-soft text-fg-brand"
              : "border-line bg-surface text-fg-muted hover:text-foreground",
          )}
        >
          {label}
        </button>
      ))}
    </div>
  );
}
