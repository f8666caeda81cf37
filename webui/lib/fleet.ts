// Which records the dashboard shows, in which order and under which counts:
// pure rules on the fleet list, with table tests beside them.
import type { VmRecord } from "./vm";
import { extensionForVmName, isCloudInstance, vmDisplayName } from "./vm-rules";

export type RoleTab = "all" | "appliances" | "applications" | "templates";
export type KindFilter = "vms" | "containers" | "clouds" | "both";
export type FleetView = "micro" | "cards" | "table";

export const ROLE_TABS: ReadonlyArray<{ id: RoleTab; label: string }> = [
  { id: "all", label: "All" },
  { id: "appliances", label: "Appliances" },
  { id: "applications", label: "Applications" },
  { id: "templates", label: "Templates" },
];

export const KIND_FILTERS: ReadonlyArray<{ id: KindFilter; label: string; tooltip: string }> = [
  { id: "vms", label: "VMs", tooltip: "Show vms" },
  { id: "containers", label: "CTs", tooltip: "First-class CT resources" },
  { id: "clouds", label: "Clouds", tooltip: "Public cloud instances (DigitalOcean / AWS)" },
  { id: "both", label: "Both", tooltip: "Show both" },
];

export const FLEET_VIEWS: ReadonlyArray<FleetView> = ["micro", "cards", "table"];

const ids = <T extends string>(list: ReadonlyArray<{ id: T }>) => list.map((e) => e.id);

/** A remembered choice that is not one of ours (an old or edited value) reads as the default. */
export function oneOf<T extends string>(choices: ReadonlyArray<T>, value: unknown, fallback: T): T {
  return choices.includes(value as T) ? (value as T) : fallback;
}
export const asRoleTab = (v: unknown) => oneOf(ids(ROLE_TABS), v, "all");
export const asKindFilter = (v: unknown) => oneOf(ids(KIND_FILTERS), v, "both");
export const asFleetView = (v: unknown) => oneOf(FLEET_VIEWS, v, "micro");

const isApplication = (vm: VmRecord) => !vm.is_template && vm.category === "application";
const isAppliance = (vm: VmRecord) => !vm.is_template && vm.category !== "application";

export function inTab(vm: VmRecord, tab: RoleTab): boolean {
  switch (tab) {
    case "all":
      return true;
    case "appliances":
      return isAppliance(vm);
    case "applications":
      return isApplication(vm);
    case "templates":
      return vm.is_template === true;
  }
}

export function ofKind(vm: VmRecord, kind: KindFilter): boolean {
  switch (kind) {
    case "vms":
      return !isCloudInstance(vm) && vm.kind !== "ct";
    case "containers":
      return vm.kind === "ct";
    case "clouds":
      return isCloudInstance(vm);
    case "both":
      return true;
  }
}

export const isRunningApplication = (vm: VmRecord) => isApplication(vm) && vm.state === "running";

// One collator for every comparison: creating one per call is what makes a
// sort of a large fleet slow.
let collator: Intl.Collator | undefined;
const compareText = (a: string, b: string) => (collator ??= new Intl.Collator(undefined, { sensitivity: "accent" })).compare(a, b);

/** Display names, case-insensitively, in the browser's locale. */
export function byDisplayName(a: VmRecord, b: VmRecord): number {
  return compareText(vmDisplayName(a), vmDisplayName(b));
}

/** Extension VMs first, then running ones, then by display name. */
export function fleetOrder(a: VmRecord, b: VmRecord): number {
  const ext = Number(extensionForVmName(b.name) !== null) - Number(extensionForVmName(a.name) !== null);
  if (ext !== 0) return ext;
  const running = Number(b.state === "running") - Number(a.state === "running");
  if (running !== 0) return running;
  return byDisplayName(a, b);
}

export type TabCounts = Record<RoleTab, number>;

/** Counts of the whole list, whatever the kind filter and cold storage. */
export function tabCounts(list: readonly VmRecord[]): TabCounts {
  const counts: TabCounts = { all: 0, appliances: 0, applications: 0, templates: 0 };
  for (const vm of list) for (const tab of ids(ROLE_TABS)) if (inTab(vm, tab)) counts[tab] += 1;
  return counts;
}

export interface FleetSelection {
  /** What the view shows, in order. */
  visible: VmRecord[];
  /** With tab "all": the visible records that are not templates, and the templates. */
  nonTemplates: VmRecord[];
  templates: VmRecord[];
  counts: TabCounts;
  /** Archived records, by display name. */
  cold: VmRecord[];
}

export function selectFleet(list: readonly VmRecord[], tab: RoleTab, kind: KindFilter): FleetSelection {
  const visible = list.filter((vm) => !vm.cold_storage && ofKind(vm, kind) && inTab(vm, tab)).sort(fleetOrder);
  return {
    visible,
    nonTemplates: visible.filter((vm) => !vm.is_template),
    templates: visible.filter((vm) => vm.is_template === true),
    counts: tabCounts(list),
    cold: list.filter((vm) => vm.cold_storage === true).sort(byDisplayName),
  };
}

/** The selection cut to its first `count` records, for a first pass of drawing. */
export function firstPass(s: FleetSelection, count = 60): FleetSelection {
  if (s.visible.length <= count) return s;
  const visible = s.visible.slice(0, count);
  const shown = new Set(visible);
  return { ...s, visible, nonTemplates: s.nonTemplates.filter((vm) => shown.has(vm)), templates: s.templates.filter((vm) => shown.has(vm)) };
}

export interface CardGroups {
  /** Shown first, each followed by its containers. */
  runningApplications: VmRecord[];
  appliances: VmRecord[];
  templates: VmRecord[];
}

/**
 * The cards view with a kind other than "vms": running applications lead,
 * then appliances, then templates. Stopped applications are in no group.
 */
export function cardGroups(visible: readonly VmRecord[]): CardGroups {
  return {
    runningApplications: visible.filter(isRunningApplication),
    appliances: visible.filter(isAppliance),
    templates: visible.filter((vm) => vm.is_template === true),
  };
}

/** The whole list holds a running application, whose containers the micro and table views list. */
export const showsContainerSection = (view: FleetView, kind: KindFilter, list: readonly VmRecord[]) =>
  view !== "cards" && (kind === "containers" || kind === "both") && list.some(isRunningApplication);

/** "4 GiB", or "-" when the maximum memory is unknown (the micro tile's form). */
export const microMemory = (vm: VmRecord) => (vm.max_mem_mb !== undefined && vm.max_mem_mb > 0 ? `${Math.round(vm.max_mem_mb / 1024)} GiB` : "-");

/** "4 G", also "0 G" when unknown (the table row's form). */
export const rowMemory = (vm: VmRecord) => `${Math.round(Math.max(0, vm.max_mem_mb ?? 0) / 1024)} G`;

const jsonCache = new WeakMap<VmRecord, string>();
function jsonOf(vm: VmRecord): string {
  let json = jsonCache.get(vm);
  if (json === undefined) jsonCache.set(vm, (json = JSON.stringify(vm)));
  return json;
}

/**
 * Keeps the previous object of every record that did not change, so the
 * tiles of unchanged records skip their render after a refresh. Records are
 * matched by name and compared by their JSON.
 */
export function shareUnchanged(previous: readonly VmRecord[] | undefined, next: VmRecord[]): VmRecord[] {
  if (!previous || previous.length === 0) return next;
  const before = new Map<string, VmRecord>();
  for (const vm of previous) before.set(vm.name, vm);
  let changed = previous.length !== next.length;
  const out = next.map((vm, i) => {
    const old = before.get(vm.name);
    if (!old || jsonOf(old) !== jsonOf(vm)) {
      changed = true;
      return vm;
    }
    if (previous[i] !== old) changed = true;
    return old;
  });
  // An unchanged list keeps its own identity too.
  return changed ? out : (previous as VmRecord[]);
}
