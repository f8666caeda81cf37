"use client";

import { startTransition, useCallback, useDeferredValue, useEffect, useMemo, useState } from "react";
import {
  firstPass,
  asFleetView,
  asKindFilter,
  asRoleTab,
  isRunningApplication,
  selectFleet,
  showsContainerSection,
  type FleetView,
  type KindFilter,
  type RoleTab,
} from "@/lib/fleet";
import { OnScreenStore } from "@/lib/on-screen";
import { useCommitMeasure } from "@/lib/render-measure";
import { useStickyState } from "@/lib/sticky-state";
import { preloadFleet } from "@/lib/swr/preload-fleet";
import { FleetFitProvider } from "@/lib/swr/use-fit";
import { useHost } from "@/lib/swr/use-host";
import { useMemoryPolicy } from "@/lib/swr/use-memory-policy";
import { useVms } from "@/lib/swr/use-vms";
import { ColdStorage } from "./cold-storage";
import { ContainerSection } from "./container-section";
import { FavoritesSection } from "./favorites-section";
import { FleetHeader } from "./fleet-header";
import { FleetToolbar } from "./fleet-toolbar";
import { FleetViews } from "./fleet-views";
import { HostStrip } from "./host-strip";
import { MetricsWarmup } from "./metrics-warmup";

preloadFleet();

/** Tiles drawn in the first pass: more than a large screen shows at once. */
const FIRST_PASS = 60;

/** The console's home page: host gauges, favourites, and the fleet in one of three views. */
export function FleetDashboard() {
  const vms = useVms(5_000);
  const host = useHost();
  const policy = useMemoryPolicy();
  const [storedTab, setTab] = useStickyState<RoleTab>("vms-tab", "all");
  const [storedView, setView] = useStickyState<FleetView>("vms-view", "micro");
  const [storedKind, setKind] = useStickyState<KindFilter>("vms-kind", "both");
  const tab = asRoleTab(storedTab);
  const view = asFleetView(storedView);
  const kind = asKindFilter(storedKind);

  // The first answer is drawn at once; later ones render in the background,
  // so a refresh of a large fleet never holds up scrolling or typing.
  const deferredFleet = useDeferredValue(vms.data);
  const fleet = deferredFleet ?? vms.data;
  const selection = useMemo(() => (fleet ? selectFleet(fleet, tab, kind) : undefined), [fleet, tab, kind]);

  // A large fleet is drawn in two passes, at first and after each change of
  // view, tab or kind: what fills the screen first, the rest right after, in
  // the background. Refreshes draw the whole list (in the background too).
  const pass = `${view}|${tab}|${kind}`;
  const [wholeFor, setWholeFor] = useState<string | null>(null);
  const whole = wholeFor === pass;
  useEffect(() => {
    if (selection && !whole) startTransition(() => setWholeFor(pass));
  }, [selection, whole, pass]);
  const drawn = useMemo(() => (selection && !whole ? firstPass(selection, FIRST_PASS) : selection), [selection, whole]);
  const applications = useMemo(() => (fleet ?? []).filter(isRunningApplication), [fleet]);
  const visibleNames = useMemo(() => new Set(selection?.visible.map((vm) => vm.name)), [selection]);
  const { mutate } = vms;
  const onChange = useCallback(() => void mutate(), [mutate]);

  const onScreen = useMemo(() => (typeof window === "undefined" ? null : new OnScreenStore()), []);
  useEffect(() => () => onScreen?.disconnect(), [onScreen]);
  useCommitMeasure("fleet:render", fleet);

  return (
    <FleetFitProvider enabled={view === "cards"}>
      <div className="space-y-4 sm:space-y-6">
        <FleetHeader />
        <HostStrip host={host.data} policy={policy} fleet={fleet} />
        <FavoritesSection fleet={fleet} />
        <div className="space-y-3">
          <FleetToolbar tab={tab} kind={kind} view={view} counts={selection?.counts} onTab={setTab} onKind={setKind} onView={setView} />
          {fleet && showsContainerSection(view, kind, fleet) && <ContainerSection hosts={applications} />}
          <FleetViews view={view} tab={tab} kind={kind} selection={drawn} error={vms.error} onChange={onChange} onScreen={onScreen} />
        </div>
        {selection && selection.cold.length > 0 && <ColdStorage vms={selection.cold} />}
        {onScreen && fleet && vms.error === undefined && visibleNames.size > 0 && <MetricsWarmup onScreen={onScreen} visible={visibleNames} />}
      </div>
    </FleetFitProvider>
  );
}
