import { describe, expect, it } from "vitest";
import { readDerp, readDns, readHostLoad, readPower, readTelemetry } from "./health-answers";
import {
  readAgentStatus,
  readFit,
  readHostSummary,
  readMetricSamples,
  readSidecarStatus,
  readSnapshots,
  readVm,
  readVmList,
} from "./vm-answers";

// The readers keep what has the expected type and drop the rest; the
// components then show "—" (or the design's own word) for what is missing.

describe("health answers", () => {
  it.each<[string, unknown, unknown]>([
    ["host load: a field of another type is dropped", { cpu_pct: "12", mem_pct: 40, cores: 8 }, { mem_pct: 40, cores: 8 }],
    ["host load: not an object", ["x"], {}],
    ["host load: NaN-like numbers are dropped", { cpu_pct: null, load_avg_1m: 1e400 }, {}],
    ["host load: duplicates keep their names only", { duplicate_vms: ["a", 2, null, "b"] }, { duplicate_vms: ["a", "b"] }],
  ])("%s", (_, raw, expected) => expect(readHostLoad(raw)).toEqual(expected));

  it.each<[string, unknown, unknown]>([
    ["dns: probes that are not objects are dropped, names default to empty", { state: "ok", probes: [null, 3, { ok: "yes", addr: 4 }] }, { state: "ok", probes: [{ name: "" }] }],
    ["dns: probes of another type", { probes: "many" }, {}],
  ])("%s", (_, raw, expected) => expect(readDns(raw)).toEqual(expected));

  it("derp: regions that are not objects are dropped", () => {
    expect(readDerp({ regions: { fra: { status: "ok", latency_ms: "18" }, ams: 7 }, degraded: "ams" })).toEqual({
      regions: { fra: { status: "ok" } },
    });
  });

  it("power: keeps what the host says it does not know, drops what it garbled", () => {
    expect(readPower({ battery: { capacity_pct: null, status: 3 }, tuned: "balanced", alerts: [{ id: 1, message: "warm" }, { id: "x" }] })).toEqual({
      battery: { capacity_pct: null },
      alerts: [{ id: "warm", message: "warm" }],
    });
  });

  it("telemetry: the streaming endpoints as a list or a count", () => {
    expect(readTelemetry({ endpoints_streaming: ["a", 1] }).endpoints_streaming).toEqual(["a"]);
    expect(readTelemetry({ endpoints_streaming: 3 }).endpoints_streaming).toBe(3);
    expect(readTelemetry({ endpoints_streaming: "3" }).endpoints_streaming).toBeUndefined();
  });
});

describe("VM answers", () => {
  it.each<[string, unknown, unknown]>([
    ["a record without a name is none", { state: "running" }, undefined],
    ["a record with an empty name is none", { name: "" }, undefined],
    ["a minimal record carries its ownership", { name: "a" }, { name: "a", ownership: {} }],
    [
      "fields of another type are dropped, nested ones too",
      { name: "a", vcpus: "2", description: { text: "x" }, metrics: { cpu_pct: "9", mem_pct: 4 }, ownership: "team", uri: 5 },
      { name: "a", metrics: { mem_pct: 4 }, ownership: {} },
    ],
    ["a disk warning without its level is no warning", { name: "a", disk_free: { free_pct: 3 } }, { name: "a", disk_free: null, ownership: {} }],
  ])("%s", (_, raw, expected) => expect(readVm(raw)).toEqual(expected));

  it("a fleet keeps its readable records; anything but a list is an empty fleet", () => {
    expect(readVmList([{ name: "a" }, null, "b", { title: "no name" }]).map((v) => v.name)).toEqual(["a"]);
    expect(readVmList({ vms: [] })).toEqual([]);
  });

  it("the host summary keeps its shape with the figures it could read", () => {
    expect(readHostSummary({ cpu: { cores: "8", load1: 1 }, memory: null, disk: "none" })).toEqual({
      cpu: { load1: 1 },
      memory: {},
      vms: {},
      disk: null,
    });
  });

  it.each<[string, unknown, boolean]>([
    ["a verdict with its days", { verdict: "fit", days_of_data: 2 }, true],
    ["no days", { verdict: "fit" }, false],
    ["days as text", { verdict: "fit", days_of_data: "2" }, false],
    ["a verdict of another type", { verdict: 1, days_of_data: 2 }, false],
  ])("fit: %s", (_, raw, usable) => expect(readFit(raw) !== undefined).toBe(usable));
});

describe("VM detail answers", () => {
  it.each<[string, unknown, unknown]>([
    [
      "samples in time order; a figure that is not a number is a gap; a sample without time is dropped",
      { samples: [{ t: 120, cpu: "5", mem: null, disk: 3, state: 7 }, { cpu: 1 }, { t: 60, cpu: 1, mem: 2, disk: 3, state: "running" }] },
      [
        { t: 60, cpu: 1, mem: 2, disk: 3, state: "running" },
        { t: 120, cpu: null, mem: null, disk: 3 },
      ],
    ],
    ["samples of another type", { samples: "many" }, []],
    ["not an object", [1, 2], []],
  ])("metrics: %s", (_, raw, expected) => expect(readMetricSamples(raw)).toEqual(expected));

  it.each<[string, unknown, unknown]>([
    [
      "entries without a name are dropped, fields of another type too",
      [{ name: "a", created: "x", is_current: 1, description: "d" }, { description: "no name" }, null, { name: "" }],
      [{ name: "a", description: "d" }],
    ],
    ["not a list", { snapshots: [] }, []],
  ])("snapshots: %s", (_, raw, expected) => expect(readSnapshots(raw)).toEqual(expected));

  it.each<[string, unknown, unknown]>([
    ["a status with its versions", { status: "out_of_date", installed_version: "1.9", current_version: "2.3" }, { status: "out_of_date", installed_version: "1.9", current_version: "2.3" }],
    ["no status word is no status", { installed_version: "1.9" }, undefined],
    ["versions of another type are dropped", { status: "not_installed", installed_version: 1, current_version: null }, { status: "not_installed", current_version: null }],
  ])("agent: %s", (_, raw, expected) => expect(readAgentStatus(raw)).toEqual(expected));

  it.each<[string, unknown, unknown]>([
    ["available with figures", { available: true, users_count: 4, headscale_url: 5 }, { available: true, users_count: 4 }],
    ["available as text is unavailable", { available: "yes", reason: "down" }, { available: false, reason: "down" }],
    ["not an object", "ok", { available: false }],
  ])("sidecar: %s", (_, raw, expected) => expect(readSidecarStatus(raw)).toEqual(expected));
});
