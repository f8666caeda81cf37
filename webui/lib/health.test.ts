import { describe, expect, it } from "vitest";
import {
  alertsDot,
  cloudsDot,
  cloudsSummary,
  cyberDot,
  derpDot,
  derpRegionLine,
  dnsDot,
  hostDot,
  hostLoadLevel,
  isMeshHidden,
  meshDot,
  meshEndpointValue,
  modelsDot,
  modelsSummary,
  networkingDot,
  powerDelta,
  powerDot,
  powerElapsed,
  powerLines,
  securityDot,
  summaryDot,
  summaryLevel,
  telemetryDot,
  webUrl,
  type Dot,
  type HostLoadAnswer,
  type Reading,
} from "./health";

const fail = new Error("dns-check 503");
const none = {};
const amberPulse: Dot = { tone: "amber", pulse: true };
const tone = (t: Dot["tone"], pulse = false): Dot => ({ tone: t, pulse });

type Case<T> = [string, Reading<T>, Dot];

describe("indicator dots", () => {
  it.each<Case<{ state?: string }>>([
    ["no answer", none, amberPulse],
    ["failure", { error: fail }, tone("red")],
    ["ok", { data: { state: "ok" } }, tone("emerald")],
    ["starting", { data: { state: "starting" } }, amberPulse],
    ["degraded", { data: { state: "degraded" } }, amberPulse],
    ["broken", { data: { state: "broken" } }, tone("red")],
  ])("dns: %s", (_, reading, expected) => expect(dnsDot(reading)).toEqual(expected));

  it.each<Case<{ status?: string; paused?: boolean }>>([
    ["paused by status", { data: { status: "paused" } }, tone("slate")],
    ["paused flag beats failure", { data: { status: "ok", paused: true }, error: fail }, tone("slate")],
    ["failure", { error: fail }, tone("red")],
    ["ok", { data: { status: "ok" } }, tone("emerald")],
    ["scanning", { data: { status: "scanning" } }, amberPulse],
    ["no answer", none, amberPulse],
  ])("signals: %s", (_, reading, expected) => expect(cyberDot(reading)).toEqual(expected));

  it.each<Case<{ state?: string; available?: boolean }>>([
    ["no answer", none, amberPulse],
    ["ok", { data: { state: "ok" } }, tone("emerald")],
    ["failover", { data: { state: "failover" } }, tone("amber")],
    ["down", { data: { state: "down" } }, tone("red")],
    ["failure", { error: fail }, tone("red")],
  ])("mesh: %s", (_, reading, expected) => expect(meshDot(reading)).toEqual(expected));

  it.each<Case<{ state?: string; available?: boolean }>>([
    ["no answer", none, tone("zinc")],
    ["no mesh", { data: { available: false, state: "ok" } }, tone("zinc")],
    ["ok", { data: { state: "ok" } }, tone("emerald")],
    ["failover", { data: { state: "failover" } }, tone("amber")],
    ["down", { data: { state: "down" } }, tone("red")],
    ["unknown", { data: { state: "??" } }, tone("zinc")],
  ])("networking: %s", (_, reading, expected) => expect(networkingDot(reading)).toEqual(expected));

  it("hides the mesh indicator only for an answer without a mesh", () => {
    expect(isMeshHidden({ available: false })).toBe(true);
    expect(isMeshHidden({ state: "ok" })).toBe(false);
    expect(isMeshHidden(undefined)).toBe(false);
  });

  it.each<Case<{ status?: string }>>([
    ["failure", { error: fail }, tone("red")],
    ["green", { data: { status: "green" } }, tone("emerald")],
    ["amber", { data: { status: "amber" } }, tone("amber")],
    ["other", { data: { status: "grey" } }, tone("zinc")],
    ["no answer", none, tone("zinc")],
  ])("clouds: %s", (_, reading, expected) => expect(cloudsDot(reading)).toEqual(expected));

  it.each<Case<{ dot?: string }>>([
    ["no answer", none, amberPulse],
    ["failure", { error: fail }, tone("red")],
    ["red", { data: { dot: "red" } }, tone("red")],
    ["yellow", { data: { dot: "yellow" } }, tone("amber")],
    ["amber", { data: { dot: "amber" } }, tone("amber")],
    ["green", { data: { dot: "green" } }, tone("emerald")],
  ])("derp: %s", (_, reading, expected) => expect(derpDot(reading)).toEqual(expected));

  it.each<Case<{ dot?: string }>>([
    ["no answer", none, tone("zinc")],
    ["failure", { error: fail }, tone("zinc")],
    ["red", { data: { dot: "red" } }, tone("red", true)],
    ["yellow", { data: { dot: "yellow" } }, tone("amber")],
    ["green", { data: { dot: "green" } }, tone("emerald")],
  ])("power: %s", (_, reading, expected) => expect(powerDot(reading)).toEqual(expected));

  it.each<Case<{ status?: string }>>([
    ["no answer", none, amberPulse],
    ["failure", { error: fail }, tone("red")],
    ["red", { data: { status: "red" } }, tone("red")],
    ["yellow", { data: { status: "yellow" } }, tone("amber")],
    ["green", { data: { status: "green" } }, tone("emerald")],
  ])("telemetry: %s", (_, reading, expected) => expect(telemetryDot(reading)).toEqual(expected));

  it.each<Case<{ status?: string }>>([
    ["failure", { error: fail }, tone("red")],
    ["green", { data: { status: "green" } }, tone("emerald")],
    ["yellow", { data: { status: "yellow" } }, tone("amber")],
    ["no answer", none, tone("zinc")],
  ])("models: %s", (_, reading, expected) => expect(modelsDot(reading)).toEqual(expected));

  it.each<[string, Reading<{ dot?: string }>, Dot, Dot]>([
    ["failure", { error: fail }, tone("red"), tone("red")],
    ["red", { data: { dot: "red" } }, tone("red"), tone("red")],
    ["amber", { data: { dot: "amber" } }, tone("amber", true), tone("amber")],
    ["green", { data: { dot: "green" } }, tone("emerald"), tone("emerald")],
    ["no answer", none, tone("zinc"), tone("zinc")],
  ])("security and alerts: %s", (_, reading, security, alerts) => {
    expect(securityDot(reading)).toEqual(security);
    expect(alertsDot(reading)).toEqual(alerts);
  });
});

describe("host load", () => {
  const base: HostLoadAnswer = { cpu_pct: 10, mem_pct: 10, load_avg_1m: 0.5, cores: 4, running_vms: 3 };
  it.each<[string, HostLoadAnswer, string]>([
    ["calm", base, "green"],
    ["busy cpu", { ...base, cpu_pct: 60 }, "amber"],
    ["busy memory", { ...base, mem_pct: 75 }, "amber"],
    ["load equals cores", { ...base, load_avg_1m: 4 }, "amber"],
    ["hot cpu", { ...base, cpu_pct: 85 }, "red"],
    ["full memory", { ...base, mem_pct: 90 }, "red"],
    ["load 1.5 per core", { ...base, load_avg_1m: 6 }, "red"],
    ["no cores reported divides by one", { ...base, cores: 0, load_avg_1m: 1.2 }, "amber"],
    ["a duplicate VM, whatever the load", { ...base, duplicate_vms: ["web1"] }, "red"],
    ["no 1-minute load: judged by the rest", { cpu_pct: 70, mem_pct: 10, cores: 4 }, "amber"],
    ["no cores: the load alone", { load_avg_1m: 1.6 }, "red"],
    ["no load figure at all says nothing", { cores: 4, running_vms: 2 }, "grey"],
  ])("%s → %s", (_, data, level) => {
    expect(hostLoadLevel({ data })).toBe(level);
  });

  it("is grey without an answer and red pulsing when red", () => {
    expect(hostLoadLevel({})).toBe("grey");
    expect(hostLoadLevel({ error: new Error("host-load 503"), data: base })).toBe("grey");
    expect(hostDot({ data: { ...base, duplicate_vms: ["a"] } })).toEqual(tone("red", true));
  });
});

describe("summary dot", () => {
  it.each([
    ["nothing yet", {}, 0, "zinc"],
    ["one healthy dns answer", { dns: { state: "ok" } }, 0, "emerald"],
    ["dns degraded does not raise the summary", { dns: { state: "degraded" } }, 0, "emerald"],
    ["dns starting", { dns: { state: "starting" } }, 1, "amber"],
    ["signals paused counts as a warning", { cyber: { status: "paused" } }, 1, "amber"],
    ["power fail", { power: { dot: "fail" } }, 2, "red"],
    ["clouds amber with healthy telemetry", { telemetry: { status: "green" }, clouds: { status: "amber" } }, 1, "amber"],
    ["worst wins", { derp: { dot: "yellow" }, alerts: { dot: "red" } }, 2, "red"],
    ["healthy reads other than telemetry and dns stay zinc", { security: { dot: "green" } }, 0, "zinc"],
  ])("%s", (_, answers, lvl, colour) => {
    expect(summaryLevel(answers)).toBe(lvl);
    expect(summaryDot(answers).tone).toBe(colour);
  });
});

describe("popover texts", () => {
  it.each([
    [undefined, "unknown"],
    [30, "1m"],
    [3599, "1h 0m"],
    [3660, "1h 1m"],
    [59 * 60, "59m"],
  ])("power session elapsed %s → %s", (s, text) => expect(powerElapsed(s)).toBe(text));

  it.each([
    [undefined, "no delta"],
    [0, "+0.0%"],
    [1.26, "+1.3%"],
    [-2.5, "-2.5%"],
  ])("power delta %s → %s", (pct, text) => expect(powerDelta(pct)).toBe(text));

  it("writes the power lines with unknowns", () => {
    expect(powerLines({ ac_online: true })).toEqual([
      ["Battery", "unknown"],
      ["Power", "plugged in"],
      ["Rate", "unknown"],
      ["Energy", "unknown"],
      ["Temp / cycles", "? · ?"],
      ["TuneD", "unknown -> none"],
      ["Auto policy", "dry-run"],
    ]);
    const full = powerLines({
      battery: { capacity_pct: 81.6, status: "Discharging", power_now_w: 12.34, energy_now_wh: 40, energy_full_wh: 50.05, temperature_c: 31, cycle_count: 120 },
      tuned: { active_profile: "balanced" },
      policy: { desired_profile: "powersave", apply_enabled: true },
      tracking: { current_session: { elapsed_s: 3599, pct_delta: -4 } },
    });
    expect(Object.fromEntries(full)).toMatchObject({
      Battery: "82% · Discharging",
      Power: "on battery",
      Rate: "12.3 W",
      Energy: "40.0 / 50.0 Wh",
      "Temp / cycles": "31.0 C · 120",
      TuneD: "balanced -> powersave",
      "Auto policy": "enabled",
      Session: "active · 1h 0m · -4.0%",
    });
  });

  it.each([
    [undefined, "Public Clouds"],
    [{ available: false }, "Public Clouds: no accounts configured"],
    [{ instances: 3 }, "Public Clouds: 3 instance(s), 0 running"],
    [{ instances: 3, running: 2, unreachable: ["aws-main"] }, "Public Clouds: 3 instance(s), 2 running · 1 unreachable"],
  ])("clouds summary of %o", (data, text) => expect(cloudsSummary(data)).toBe(text));

  it.each([
    [undefined, "Vellmoor Models"],
    [{ title: "Models", real_vm: true, state: "running", ip: "10.0.0.5" }, "Models: running at 10.0.0.5"],
    [{ title: "Models", real_vm: false, state: "running" }, "Models: placeholder"],
  ])("models summary of %o", (data, text) => expect(modelsSummary(data)).toBe(text));

  it.each([
    [{ status: "ok", latency_ms: 12.6 }, "fra: ok · 13ms"],
    [{ status: "degraded", https_up: true }, "fra: degraded · https up, probe blank"],
    [{ status: "dead" }, "fra: dead · unreachable"],
  ])("derp region line %o", (region, text) => expect(derpRegionLine("fra", region)).toBe(text));

  it.each([
    [{ code: 200 }, false, "HTTP 200"],
    [{ err: "timeout" }, false, "timeout"],
    [{}, false, "no answer"],
    [{ ip: "", code: 200 }, true, "not configured"],
    [{ ip: "100.64.0.2", err: "refused" }, true, "refused"],
  ])("mesh endpoint %o (lighthouse %s)", (ep, lighthouse, text) => {
    expect(meshEndpointValue(ep, lighthouse)).toBe(text);
  });

  it.each([
    ["https://mesh.example/admin", "https://mesh.example/admin"],
    ["javascript:alert(1)", null],
    ["not a url", null],
    [null, null],
  ])("links only to web addresses: %s", (url, href) => expect(webUrl(url)).toBe(href));
});
