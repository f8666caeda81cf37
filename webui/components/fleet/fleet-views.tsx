"use client";

import { memo, type ReactNode } from "react";
import { CardGridSkeleton, MicroGridSkeleton, TableSkeleton } from "@/components/ui/skeleton";
import { cardGroups, type FleetSelection, type FleetView, type KindFilter, type RoleTab } from "@/lib/fleet";
import type { OnScreenStore } from "@/lib/on-screen";
import type { VmRecord } from "@/lib/vm";
import { CardGrid } from "./card-grid";
import { Divider } from "./divider";
import { MicroGrid } from "./micro-grid";
import { TableBox } from "./table-view";

export interface FleetViewsProps {
  view: FleetView;
  tab: RoleTab;
  kind: KindFilter;
  selection?: FleetSelection;
  error?: unknown;
  onChange: () => void;
  onScreen: OnScreenStore | null;
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

function Skeletons({ view }: { view: FleetView }) {
  if (view === "cards") return <CardGridSkeleton count={6} />;
  if (view === "table") return <TableSkeleton rows={5} />;
  return <MicroGridSkeleton count={12} />;
}

/** Non-templates, then a "templates" divider (when both exist) and the templates. */
function TemplatesApart({ s, render, gap = "mt-3" }: { s: FleetSelection; render: (vms: VmRecord[], label: string) => ReactNode; gap?: string }) {
  return (
    <>
      {s.nonTemplates.length > 0 && render(s.nonTemplates, "VMs")}
      {s.templates.length > 0 && (
        <>
          {s.nonTemplates.length > 0 && <Divider label="templates" className={gap} />}
          <div className="mt-2">{render(s.templates, "Templates")}</div>
        </>
      )}
    </>
  );
}

/** The fleet in the chosen view, with its loading, failure and empty states. */
export const FleetViews = memo(function FleetViews({ view, tab, kind, selection: s, error, onChange, onScreen }: FleetViewsProps) {
  if (!s) {
    if (error !== undefined) {
      return (
        <div role="alert" className="rounded-lg border border-line bg-surface p-4 text-sm text-fg-error">
          Could not load VMs: {messageOf(error)}
        </div>
      );
    }
    return <Skeletons view={view} />;
  }
  if (s.visible.length === 0) {
    return <div className="rounded-lg border border-dashed border-line p-6 text-center text-sm text-fg-muted">No VMs in this view.</div>;
  }

  if (view === "micro") {
    if (tab !== "all") return <MicroGrid vms={s.visible} onScreen={onScreen} />;
    return <TemplatesApart s={s} render={(vms) => <MicroGrid vms={vms} onScreen={onScreen} />} />;
  }

  if (view === "table") {
    if (tab !== "all") return <TableBox vms={s.visible} onScreen={onScreen} label="VMs" />;
    return <TemplatesApart s={s} gap="mt-5" render={(vms, label) => <TableBox vms={vms} onScreen={onScreen} label={label} />} />;
  }

  const grid = (vms: VmRecord[]) => <CardGrid vms={vms} onChange={onChange} onScreen={onScreen} />;
  if (kind === "vms") {
    if (tab !== "all") return grid(s.visible);
    return <TemplatesApart s={s} render={grid} />;
  }
  const g = cardGroups(s.visible);
  return (
    <div className="space-y-3">
      {g.runningApplications.length > 0 && <CardGrid vms={g.runningApplications} onChange={onChange} onScreen={onScreen} applications />}
      {g.appliances.length > 0 && (
        <>
          {g.runningApplications.length > 0 && <Divider label="appliances" />}
          {grid(g.appliances)}
        </>
      )}
      {g.templates.length > 0 && (
        <>
          <Divider label="templates" />
          {grid(g.templates)}
        </>
      )}
    </div>
  );
});
