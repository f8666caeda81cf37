import type { LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { cn } from "@/lib/cn";

/** A figure of an operations page: an upper-case label with its icon, a large value and a small hint. */
export function StatTile({
  label,
  icon: Icon,
  iconClassName,
  value,
  valueClassName,
  hint,
}: {
  label: string;
  icon?: LucideIcon;
  iconClassName?: string;
  value: ReactNode;
  valueClassName?: string;
  hint?: ReactNode;
}) {
  return (
    <div data-tile={label} className="min-w-0 rounded-xl border border-line bg-surface p-4">
      <div className="flex items-center gap-2 text-[11px] font-medium uppercase tracking-wide text-fg-subtle">
        {Icon && <Icon className={cn("h-4 w-4 shrink-0", iconClassName)} aria-hidden="true" />}
        <span className="truncate">{label}</span>
      </div>
      <div className={cn("mt-2 truncate text-xl font-semibold text-fg-strong", valueClassName)}>{value}</div>
      {hint !== undefined && <div className="mt-0.5 break-words text-xs text-fg-muted select-text">{hint}</div>}
    </div>
  );
}
