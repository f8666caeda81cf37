import { describe, expect, it } from "vitest";
import {
  asFleetView,
  asKindFilter,
  asRoleTab,
  cardGroups,
  firstPass,
  microMemory,
  rowMemory,
  selectFleet,
  shareUnchanged,
  showsContainerSection,
  tabCounts,
  type KindFilter,
} from "./fleet";
import type { VmRecord } from "./vm";

const vm = (name: string, extra: Partial<VmRecord> = {}): VmRecord => ({ name, ownership: {}, ...extra });

const fleet: VmRecord[] = [
  vm("zeta", { state: "running", category: "appliance" }),
  vm("alpha", { state: "shut-off", category: "appliance" }),
  vm("Beta", { state: "shut-off", title: "beta two" }),
  vm("VELLMOOR-LOGS-1", { state: "shut-off", category: "infrastructure" }),
  vm("shop", { state: "running", category: "application" }),
  vm("shop-old", { state: "shut-off", category: "application" }),
  vm("tpl-ubuntu", { state: "shut-off", is_template: true }),
  vm("ct-redis", { state: "running", kind: "ct", category: "application" }),
  vm("do-edge", { state: "running", provider: "digitalocean" }),
  vm("archived", { state: "shut-off", cold_storage: true, category: "application" }),
];
const names = (list: VmRecord[]) => list.map((v) => v.name);

describe("fleet selection", () => {
  it("puts extension VMs first, then running ones, then display names case-insensitively", () => {
    expect(names(selectFleet(fleet, "all", "both").visible)).toEqual([
      "VELLMOOR-LOGS-1",
      "ct-redis",
      "do-edge",
      "shop",
      "zeta",
      "alpha",
      "Beta",
      "shop-old",
      "tpl-ubuntu",
    ]);
  });

  it.each<[string, Parameters<typeof selectFleet>[1], KindFilter, string[]]>([
    ["appliances leave out applications and templates", "appliances", "both", ["VELLMOOR-LOGS-1", "do-edge", "zeta", "alpha", "Beta"]],
    ["applications", "applications", "both", ["ct-redis", "shop", "shop-old"]],
    ["templates", "templates", "both", ["tpl-ubuntu"]],
    ["VMs leave out containers and cloud instances", "all", "vms", ["VELLMOOR-LOGS-1", "shop", "zeta", "alpha", "Beta", "shop-old", "tpl-ubuntu"]],
    ["containers", "all", "containers", ["ct-redis"]],
    ["clouds", "all", "clouds", ["do-edge"]],
  ])("%s", (_, tab, kind, expected) => {
    expect(names(selectFleet(fleet, tab, kind).visible)).toEqual(expected);
  });

  it("keeps archived records out of every view and lists them apart by display name", () => {
    const s = selectFleet([...fleet, vm("b-archived", { cold_storage: true, title: "Aardvark" })], "all", "both");
    expect(names(s.visible)).not.toContain("archived");
    expect(names(s.cold)).toEqual(["b-archived", "archived"]);
  });

  it("splits the visible records into non-templates and templates", () => {
    const s = selectFleet(fleet, "all", "vms");
    expect(names(s.templates)).toEqual(["tpl-ubuntu"]);
    expect(s.nonTemplates).toHaveLength(6);
  });

  it("counts the tabs over the whole list, whatever the kind filter", () => {
    const expected = { all: 10, appliances: 5, applications: 4, templates: 1 };
    expect(tabCounts(fleet)).toEqual(expected);
    for (const kind of ["vms", "containers", "clouds", "both"] as const) expect(selectFleet(fleet, "all", kind).counts).toEqual(expected);
  });
});

describe("the cards view's groups", () => {
  it("leaves stopped applications out, which the VMs kind shows in its one grid", () => {
    const both = selectFleet(fleet, "applications", "both").visible;
    const g = cardGroups(both);
    expect(names(g.runningApplications)).toEqual(["ct-redis", "shop"]);
    expect(g.appliances).toEqual([]);
    expect(names(selectFleet(fleet, "applications", "vms").visible)).toContain("shop-old");
  });

  it("groups running applications, appliances and templates", () => {
    const g = cardGroups(selectFleet(fleet, "all", "both").visible);
    expect(names(g.appliances)).toEqual(["VELLMOOR-LOGS-1", "do-edge", "zeta", "alpha", "Beta"]);
    expect(names(g.templates)).toEqual(["tpl-ubuntu"]);
  });
});

describe("the container section", () => {
  it.each<[string, Parameters<typeof showsContainerSection>[0], KindFilter, VmRecord[], boolean]>([
    ["micro, both, a running application", "micro", "both", fleet, true],
    ["table, containers", "table", "containers", fleet, true],
    ["not in the cards view", "cards", "both", fleet, false],
    ["not for the VMs kind", "micro", "vms", fleet, false],
    ["not without a running application", "micro", "both", [vm("shop-old", { category: "application", state: "shut-off" })], false],
  ])("%s", (_, view, kind, list, expected) => expect(showsContainerSection(view, kind, list)).toBe(expected));
});

describe("memory texts", () => {
  it.each<[number | undefined, string, string]>([
    [4096, "4 GiB", "4 G"],
    [1536, "2 GiB", "2 G"],
    [0, "-", "0 G"],
    [-1, "-", "0 G"],
    [undefined, "-", "0 G"],
  ])("max_mem_mb %o: micro %s, row %s", (mb, micro, row) => {
    expect(microMemory(vm("a", { max_mem_mb: mb }))).toBe(micro);
    expect(rowMemory(vm("a", { max_mem_mb: mb }))).toBe(row);
  });
});

describe("remembered choices", () => {
  it.each([
    [asRoleTab, "applications", "applications"],
    [asRoleTab, "nope", "all"],
    [asKindFilter, 3, "both"],
    [asFleetView, "table", "table"],
    [asFleetView, null, "micro"],
  ] as const)("%#: %o reads as %s", (read, stored, expected) => expect(read(stored)).toBe(expected));
});

describe("records kept across refreshes", () => {
  it("keeps the objects of unchanged records and the list itself when nothing changed", () => {
    const before = [vm("a", { state: "running" }), vm("b", { state: "shut-off" })];
    const same = shareUnchanged(before, [vm("a", { state: "running" }), vm("b", { state: "shut-off" })]);
    expect(same).toBe(before);

    const next = shareUnchanged(before, [vm("a", { state: "running" }), vm("b", { state: "running" })]);
    expect(next).not.toBe(before);
    expect(next[0]).toBe(before[0]);
    expect(next[1]).not.toBe(before[1]);
    expect(next[1].state).toBe("running");
  });

  it("gives a new list when records moved, came or went", () => {
    const before = [vm("a"), vm("b")];
    const moved = shareUnchanged(before, [vm("b"), vm("a")]);
    expect(moved).not.toBe(before);
    expect(moved[0]).toBe(before[1]);
    expect(shareUnchanged(before, [vm("a")])).toHaveLength(1);
    expect(names(shareUnchanged(before, [vm("a"), vm("b"), vm("c")]))).toEqual(["a", "b", "c"]);
  });
});

describe("the first pass of drawing", () => {
  it("cuts the selection to its first records and keeps the split consistent", () => {
    const s = selectFleet(fleet, "all", "both");
    const cut = firstPass(s, 3);
    expect(names(cut.visible)).toEqual(names(s.visible).slice(0, 3));
    expect([...cut.nonTemplates, ...cut.templates]).toHaveLength(3);
    expect(cut.counts).toBe(s.counts);
    expect(firstPass(s, 100)).toBe(s);
  });
});
