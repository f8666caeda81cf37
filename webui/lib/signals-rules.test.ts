import { describe, expect, it } from "vitest";
import type { DeviceInventory, InventoryDevice, InventoryObservation } from "./signals";
import { readDeviceInventory } from "./signals-answers";
import {
  apiTileValue,
  inventoryCounters,
  inventoryLine,
  inventoryTileValue,
  namespaceIcon,
  namespaceTiles,
  observationDetail,
  observationReading,
  observationTitle,
  runPlace,
  signalsStatus,
  sortedDevices,
  utcShown,
} from "./signals-rules";

describe("the signals status", () => {
  it.each([
    ["no answer yet", {}, { status: "checking", healthy: false, paused: false, loading: true, unreachable: false }, "checking"],
    ["healthy", { data: { status: "ok" } }, { status: "ok", healthy: true, paused: false, loading: false, unreachable: false }, "locked"],
    ["ok but paused", { data: { status: "ok", paused: true } }, { status: "ok", healthy: true, paused: true, loading: false, unreachable: false }, "locked"],
    ["paused", { data: { status: "paused" } }, { status: "paused", healthy: false, paused: true, loading: false, unreachable: false }, "paused"],
    ["failed, nothing before", { error: new Error("cyber 502") }, { status: "offline", healthy: false, paused: false, loading: false, unreachable: true }, "offline"],
    ["failed after an answer", { data: { status: "ok" }, error: new Error("x") }, { status: "offline", healthy: false, paused: false, loading: false, unreachable: false }, "offline"],
  ])("%s", (_, reading, expected, api) => {
    const s = signalsStatus(reading);
    expect(s).toEqual(expected);
    expect(apiTileValue(s)).toBe(api);
  });
});

const device = (id: string, namespace: string, last_seen_utc?: string, display_name?: string): InventoryDevice => ({
  id,
  namespace,
  last_seen_utc,
  display_name,
});

const inventory = (extra: Partial<DeviceInventory> = {}): DeviceInventory => ({
  available: true,
  summary: {},
  namespaces: [],
  runs: [],
  devices: [],
  observations: [],
  ...extra,
});

describe("the inventory's grouping and order", () => {
  it("takes the host's namespaces, most devices first, then by name", () => {
    const inv = inventory({ namespaces: [{ namespace: "wifi-bss", devices: 4 }, { namespace: "bluetooth", devices: 4 }, { namespace: "lan", devices: 5 }] });
    expect(namespaceTiles(inv).map((n) => n.namespace)).toEqual(["lan", "bluetooth", "wifi-bss"]);
  });

  it("counts namespaces from the devices when the host sends none", () => {
    const inv = inventory({ devices: [device("1", "lan"), device("2", "bluetooth"), device("3", "lan"), device("4", "")] });
    expect(namespaceTiles(inv)).toEqual([
      { namespace: "lan", devices: 2 },
      { namespace: "bluetooth", devices: 1 },
    ]);
    expect(inventoryCounters(inv)).toEqual([
      ["devices", 4],
      ["runs", 0],
      ["sources", 2],
    ]);
  });

  it("lists devices seen last first, the never seen at the end, ties by name", () => {
    const devices = [
      device("a", "lan", "2025-01-02T03:04:05Z", "zeta"),
      device("b", "lan", undefined, "never"),
      device("c", "lan", "2025-01-03T00:00:00Z", "newest"),
      device("d", "lan", "2025-01-02T03:04:05Z", "alpha"),
    ];
    expect(sortedDevices(devices).map((d) => d.id)).toEqual(["c", "d", "a", "b"]);
  });
});

describe("the inventory's texts", () => {
  it.each([
    ["2025-01-02T03:04:05Z", "2025-01-02 03:04:05"],
    ["2025-01-02T03:04:05.123Z", "2025-01-02 03:04:05.123"],
    [undefined, "-"],
    ["", "-"],
  ])("the time %j reads %s", (text, shownText) => {
    expect(utcShown(text)).toBe(shownText);
  });

  it("summarises an inventory, or says there is none", () => {
    expect(inventoryLine(inventory({ summary: { observations: 41 }, runs: [{ id: "7", started_utc: "2025-01-02T03:04:05Z" }] }))).toBe(
      "41 observations · latest run 2025-01-02 03:04:05",
    );
    expect(inventoryLine(inventory())).toBe("0 observations · latest run none");
    expect(inventoryLine(inventory({ available: false }))).toBe("No local inventory database found");
    expect(inventoryTileValue(inventory({ summary: { devices: 12 } }))).toBe("12");
    expect(inventoryTileValue(inventory({ available: false }))).toBe("offline");
    expect(inventoryTileValue(undefined)).toBe("offline");
  });

  it.each<[InventoryObservation, string, string, string]>([
    [{ namespace: "bluetooth", display_name: "Phone", address: "aa", source: "bt", signal_dbm: -61 }, "Phone", "bt · aa", "-61 dBm"],
    [{ namespace: "wifi-bss", ssid: "Field", address: "bb", signal_dbm: 0 }, "Field", "- · bb", "0 dBm"],
    [{ namespace: "lan", ip_address: "10.0.0.2", address: "cc", source: "arp-scan" }, "10.0.0.2", "arp-scan · cc", "10.0.0.2"],
    [{ namespace: "x", address: "dd", interface: "eth0" }, "dd", "- · dd", "eth0"],
    [{ namespace: "x" }, "-", "- · -", "-"],
  ])("an observation %j", (o, title, detail, reading) => {
    expect(observationTitle(o)).toBe(title);
    expect(observationDetail(o)).toBe(detail);
    expect(observationReading(o)).toBe(reading);
  });

  it.each([
    ["bluetooth", "bluetooth"],
    ["wifi-bss", "wifi"],
    ["lan", "cable"],
    ["zigbee", "radio"],
  ])("the namespace %s has the %s icon", (ns, icon) => {
    expect(namespaceIcon(ns)).toBe(icon);
  });

  it("names a run's place", () => {
    expect(runPlace("rack-a", "sweep")).toBe("rack-a · sweep");
    expect(runPlace(undefined, "")).toBe("unlabeled · no notes");
  });
});

describe("the inventory answer", () => {
  it("keeps what it can read and keys numbers as texts", () => {
    const inv = readDeviceInventory({
      available: true,
      summary: { devices: 2, runs: "3" },
      namespaces: [{ namespace: "lan", devices: 2 }, { devices: 1 }],
      runs: [{ id: 4, status: "ok" }, { status: "lost" }],
      devices: [{ id: "d1", namespace: "lan", observations: 3 }, { address: "aa:bb", namespace: 5 }],
      observations: Array.from({ length: 30 }, (_, i) => ({ namespace: "lan", address: String(i) })),
    });
    expect(inv.summary).toEqual({ devices: 2 });
    expect(inv.namespaces).toEqual([{ namespace: "lan", devices: 2 }]);
    expect(inv.runs).toEqual([{ id: "4", status: "ok" }]);
    expect(inv.devices).toEqual([
      { id: "d1", namespace: "lan", observations: 3 },
      { id: "aa:bb", namespace: "", address: "aa:bb" },
    ]);
    // All of them are read; the page shows the first 18.
    expect(inv.observations).toHaveLength(30);
    expect(readDeviceInventory("nothing").available).toBe(false);
  });
});
