import { describe, expect, it } from "vitest";
import { readAlertCatalog, readAlertDevices, readAlertsHealth } from "./alerts-answers";
import {
  backendOffline,
  catalogGroups,
  deviceLine,
  selectedDevice,
  statusDotColour,
  statusText,
  toggledSubscriptions,
  type AlertDevice,
} from "./alerts-rules";

const phone = (device_id: string, subscriptions: string[] = [], last_seen?: number): AlertDevice =>
  last_seen === undefined ? { device_id, subscriptions } : { device_id, subscriptions, last_seen };

describe("the selected device", () => {
  const devices = [phone("a"), phone("b")];
  it.each<[string, AlertDevice[] | undefined, string | null, string | undefined]>([
    ["no list", undefined, null, undefined],
    ["an empty list", [], "a", undefined],
    ["nothing clicked: the first", devices, null, "a"],
    ["the clicked one", devices, "b", "b"],
    ["a clicked one that disappeared: the first", devices, "gone", "a"],
  ])("%s", (_, list, clicked, id) => expect(selectedDevice(list, clicked)?.device_id).toBe(id));
});

describe("the backend and its status", () => {
  it.each<[string, Parameters<typeof backendOffline>, boolean]>([
    ["all well", [{ agent: "ok" }, { agent: "ok" }, false], false],
    ["still loading", [undefined, undefined, false], false],
    ["the catalog says unavailable", [{ agent: "unavailable" }, { agent: "ok" }, false], true],
    ["the devices say unavailable", [{ agent: "ok" }, { agent: "unavailable" }, false], true],
    ["the catalog read failed", [{ agent: "ok" }, { agent: "ok" }, true], true],
  ])("%s", (_, args, offline) => expect(backendOffline(...args)).toBe(offline));

  it.each<[string | undefined, string]>([
    ["red", "red"],
    ["amber", "amber"],
    ["green", "emerald"],
    ["purple", "grey"],
    [undefined, "grey"],
  ])("dot %s is %s", (dot, colour) => expect(statusDotColour(dot)).toBe(colour));

  it.each<[string, Parameters<typeof statusText>, string]>([
    ["offline wins", [{ status: "2 devices subscribed" }, true], "backend offline"],
    ["not loaded", [undefined, false], "checking"],
    ["the agent's words", [{ dot: "green", status: "2 devices subscribed" }, false], "2 devices subscribed"],
  ])("%s", (_, args, text) => expect(statusText(...args)).toBe(text));
});

describe("the catalog and subscriptions", () => {
  it("groups by category in order of first appearance", () => {
    const groups = catalogGroups([
      { id: "1", category: "b" },
      { id: "2", category: "a" },
      { id: "3", category: "b" },
    ]);
    expect(groups.map((g) => [g.category, g.alerts.map((a) => a.id)])).toEqual([
      ["b", ["1", "3"]],
      ["a", ["2"]],
    ]);
  });

  it.each<[string, string[], string, string[]]>([
    ["adds", ["x"], "y", ["x", "y"]],
    ["removes", ["x", "y"], "x", ["y"]],
    ["removing the only one leaves an empty list", ["x"], "x", []],
  ])("toggling %s", (_, subs, id, next) => expect(toggledSubscriptions(phone("p", subs), id)).toEqual(next));

  it.each<[string, AlertDevice, string]>([
    ["never seen", phone("p", ["a", "b"]), "2 subscribed · seen —"],
    ["seen", phone("p", [], 1_700_000_000), `0 subscribed · seen ${new Date(1_700_000_000_000).toLocaleString()}`],
  ])("the device line: %s", (_, d, line) => expect(deviceLine(d)).toBe(line));
});

describe("malformed answers", () => {
  it.each<[string, unknown, ReturnType<typeof readAlertCatalog>]>([
    ["null", null, {}],
    ["a list", [], {}],
    [
      "entries without an id and fields of the wrong type are dropped",
      { catalog: [{ id: "a", title: 5, desc: "d" }, { title: "no id" }, "x", null], agent: 3 },
      { catalog: [{ id: "a", desc: "d" }] },
    ],
  ])("catalog: %s", (_, raw, read) => expect(readAlertCatalog(raw)).toEqual(read));

  it.each<[string, unknown, ReturnType<typeof readAlertDevices>]>([
    ["not an object", "devices", {}],
    [
      "subscriptions that are not a list read as none; stray ids are dropped",
      { devices: [{ device_id: "p", subscriptions: "a" }, { device_id: "q", subscriptions: ["a", 1], last_seen: "yesterday" }, { name: "x" }], agent: "unavailable" },
      { devices: [phone("p"), phone("q", ["a"])], agent: "unavailable" },
    ],
  ])("devices: %s", (_, raw, read) => expect(readAlertDevices(raw)).toEqual(read));

  it("health keeps only texts", () => expect(readAlertsHealth({ dot: 1, status: "ok" })).toEqual({ status: "ok" }));
});
