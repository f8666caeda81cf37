import type { LucideIcon } from "lucide-react";
import type { ReactNode } from "react";

/** A label with its icon on the left; a value with an optional hint on the right. */
export function InfoRow({ icon: Icon, label, value, hint }: { icon: LucideIcon; label: ReactNode; value: ReactNode; hint?: ReactNode }) {
  return (
    <div className="flex flex-wrap items-start justify-between gap-x-4 gap-y-1 py-2.5">
      <div className="flex min-w-0 items-center gap-2 text-sm text-fg-default">
        <Icon className="h-4 w-4 shrink-0 text-fg-subtle" aria-hidden="true" />
        <span className="min-w-0">{label}</span>
      </div>
      <div className="min-w-0 text-right max-sm:w-full max-sm:pl-6 max-sm:text-left">
        <div className="select-text break-words font-mono text-sm text-fg-strong">{value}</div>
        {hint && <div className="text-xs text-fg-muted">{hint}</div>}
      </div>
    </div>
  );
}
