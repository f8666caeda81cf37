"use client";

import { Grid3x3, LayoutGrid, Rows3, type LucideIcon } from "lucide-react";
import { memo } from "react";
import { cn } from "@/lib/cn";
import { KIND_FILTERS, ROLE_TABS, type FleetView, type KindFilter, type RoleTab, type TabCounts } from "@/lib/fleet";

const VIEWS: ReadonlyArray<{ id: FleetView; label: string; icon: LucideIcon }> = [
  { id: "micro", label: "Micro", icon: Grid3x3 },
  { id: "cards", label: "Cards", icon: LayoutGrid },
  { id: "table", label: "Table", icon: Rows3 },
];

const segment = (active: boolean) =>
  cn(
    "inline-flex h-7 items-center gap-1.5 rounded-md px-2.5 text-xs font-medium transition-colors",
    "focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-brand-500",
    active ? "bg-surface text-fg-strong shadow-sm ring-1 ring-line" : "text-fg-muted hover:text-foreground",
  );

const group = "inline-flex items-center gap-0.5 rounded-lg bg-surface-mute p-0.5";

export interface FleetToolbarProps {
  tab: RoleTab;
  kind: KindFilter;
  view: FleetView;
  counts?: TabCounts;
  onTab: (tab: RoleTab) => void;
  onKind: (kind: KindFilter) => void;
  onView: (view: FleetView) => void;
}

/** Role tabs with their counts (from sm), the kind filter and the view switch. */
export const FleetToolbar = memo(function FleetToolbar({ tab, kind, view, counts, onTab, onKind, onView }: FleetToolbarProps) {
  return (
    <div className="flex flex-wrap items-center justify-between gap-2">
      <div role="group" aria-label="Role" className={cn(group, "hidden sm:inline-flex")}>
        {ROLE_TABS.map((t) => (
          <button key={t.id} type="button" aria-pressed={tab === t.id} onClick={() => onTab(t.id)} className={segment(tab === t.id)}>
            {t.label}
            <span className="text-fg-faint">{counts ? counts[t.id] : ""}</span>
          </button>
        ))}
      </div>
      <div className="flex items-center gap-2 max-sm:w-full max-sm:justify-between">
        <div role="group" aria-label="Kind" className={group}>
          {KIND_FILTERS.map((k) => (
            <button key={k.id} type="button" title={k.tooltip} aria-pressed={kind === k.id} onClick={() => onKind(k.id)} className={segment(kind === k.id)}>
              {k.label}
            </button>
          ))}
        </div>
        <div role="group" aria-label="View" className={group}>
          {VIEWS.map(({ id, label, icon: Icon }) => (
            <button key={id} type="button" title={label} aria-label={label} aria-pressed={view === id} onClick={() => onView(id)} className={segment(view === id)}>
              <Icon className="h-3.5 w-3.5" aria-hidden="true" />
            </button>
          ))}
        </div>
      </div>
    </div>
  );
});
