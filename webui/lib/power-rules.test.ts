import { describe, expect, it } from "vitest";
import type { PowerAnswer } from "./health";
import { batteryTile, policyRows, powerChipLabel, powerChipTone, rateTile, sessionTile, sourceTile } from "./power-rules";

describe("the power chip", () => {
  it.each<[string, PowerAnswer | undefined, boolean, string, string]>([
    ["no answer yet", undefined, false, "grey", "checking"],
    ["a failed read", undefined, true, "red", "unavailable"],
    ["a failed read keeps red over an old green answer", { dot: "green", status: "on mains" }, true, "red", "unavailable"],
    ["red", { dot: "red", status: "battery critical" }, false, "red", "battery critical"],
    ["amber", { dot: "amber", status: "on battery" }, false, "amber", "on battery"],
    ["yellow reads amber", { dot: "yellow", status: "low" }, false, "amber", "low"],
    ["green", { dot: "green", status: "on mains" }, false, "green", "on mains"],
    ["an answer without a dot is grey", { status: "no battery" }, false, "grey", "no battery"],
    ["an unknown dot is grey", { dot: "unknown", status: "no power telemetry" }, false, "grey", "no power telemetry"],
  ])("%s", (_, data, failed, tone, label) => {
    expect(powerChipTone(data, failed)).toBe(tone);
    expect(powerChipLabel(data, failed)).toBe(label);
  });
});

describe("the power tiles", () => {
  it.each<[string, PowerAnswer | undefined, [string, string]]>([
    ["no answer", undefined, ["Checking", "Waiting for health probe."]],
    ["on mains, expected", { ac_online: true, expected_plugged: true }, ["Plugged in", "Expected to stay on AC power."]],
    ["on battery, no expectation", { ac_online: false, expected_plugged: false }, ["Battery/unknown", "No AC expectation configured."]],
  ])("source: %s", (_, data, [value, hint]) => {
    expect(sourceTile(data)).toEqual({ value, hint });
  });

  it.each<[string, PowerAnswer["battery"], [string, string], [string, string]]>([
    ["a full reading", { capacity_pct: 86.6, status: "Charging", power_now_w: 18.44, energy_now_wh: 48.62, energy_full_wh: 55.9 }, ["87%", "Charging"], ["18.4 W", "48.6 / 55.9 Wh"]],
    ["no battery", undefined, ["-", "Battery telemetry unavailable on this host."], ["unknown", "Energy unknown"]],
    ["nulls the host does not know", { capacity_pct: null, power_now_w: null, energy_now_wh: 40, energy_full_wh: null }, ["-", "Battery telemetry unavailable on this host."], ["unknown", "Energy unknown"]],
    ["zero is a reading", { capacity_pct: 0, power_now_w: 0, energy_now_wh: 0, energy_full_wh: 50 }, ["0%", "Battery telemetry unavailable on this host."], ["0.0 W", "0.0 / 50.0 Wh"]],
  ])("battery and rate: %s", (_, battery, [bValue, bHint], [rValue, rHint]) => {
    expect(batteryTile({ battery })).toEqual({ value: bValue, hint: bHint });
    expect(rateTile({ battery })).toEqual({ value: rValue, hint: rHint });
  });

  it.each<[number | undefined, number | undefined, string, string]>([
    [59 * 60 + 29, 0, "59m", "+0.0%"],
    [59 * 60 + 30, -3.25, "1h 0m", "-3.3%"],
    [2 * 3600 + 5 * 60, 12.5, "2h 5m", "+12.5%"],
    [undefined, undefined, "unknown", "No battery delta"],
  ])("session of %s s and %s %%", (elapsed_s, pct_delta, value, hint) => {
    expect(sessionTile({ tracking: { current_session: { elapsed_s, pct_delta } } })).toEqual({ value, hint });
  });
});

describe("the battery and policy rows", () => {
  it("say what is unknown in the page's words", () => {
    expect(policyRows(undefined)).toEqual([
      ["Host", "-"],
      ["AC online", "-"],
      ["Battery status", "unknown"],
      ["Temperature / cycles", "? / ?"],
      ["Active profile", "unknown"],
      ["Desired profile", "none"],
      ["Auto policy", "dry-run"],
    ]);
  });

  it("show a full answer", () => {
    const rows = policyRows({
      host: "rack-7",
      ac_online: true,
      battery: { status: "Full", temperature_c: 31.25, cycle_count: 212 },
      tuned: { active_profile: "virtual-host" },
      policy: { desired_profile: "powersave", apply_enabled: true },
    });
    expect(Object.fromEntries(rows)).toEqual({
      Host: "rack-7",
      "AC online": "true",
      "Battery status": "Full",
      "Temperature / cycles": "31.3 C / 212",
      "Active profile": "virtual-host",
      "Desired profile": "powersave",
      "Auto policy": "enabled",
    });
  });
});
