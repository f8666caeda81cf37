import { describe, expect, it } from "vitest";
import { crashRestartAge, fitAgeText, fitDot, fitText, fitTooltip, rebootedState, telemetryAlarmBody } from "./vm-widgets";

describe("fit badge texts", () => {
  it.each([
    [0.02, "29m"],
    [0, "0m"],
    [0.25, "6.0h"],
    [0.5, "12h"],
    [1, "1.0d"],
    [3.25, "3.3d"],
    [12, "12d"],
  ])("%s days → %s", (days, text) => expect(fitAgeText(days)).toBe(text));

  it.each([
    ["learning", 0.02, "29m · learning", "zinc"],
    ["under-provisioned", 3.25, "3.3d · under\u2011provisioned", "red"],
    ["over-provisioned", 12, "12d · over\u2011provisioned", "amber"],
    ["fit", 2, "2.0d · fit", "emerald"],
    ["odd", 2, "2.0d · odd", "zinc"],
  ])("%s", (verdict, days, text, dot) => {
    expect(fitText({ verdict, days_of_data: days })).toBe(text);
    expect(fitDot(verdict)).toBe(dot);
  });

  it("explains a verdict in three lines and a learning one in a sentence", () => {
    expect(
      fitTooltip({ verdict: "fit", days_of_data: 8, cpu_p50: 12.4, cpu_p95: null, mem_p50: 40, mem_p95: 71.6, samples_running: 1234 }),
    ).toBe(`cpu  p50 12%  p95 —\nmem  p50 40%  p95 72%\nover 8d of running data (${(1234).toLocaleString()} samples)`);
    expect(fitTooltip({ verdict: "learning", days_of_data: 0.5, min_days_required: 7 })).toBe(
      "Need 7d of running data; have 0.5d. Verdict will appear once enough samples accumulate.",
    );
  });
});

describe("reboot and crash ages", () => {
  it.each([
    [3, "rebooted just now", true],
    [7, "rebooted 7s ago", true],
    [8, "rebooted 8s ago", false],
    [119.9, "rebooted 119s ago", false],
  ])("%s s after a reboot: %s", (age, text, pulse) => {
    expect(rebootedState(1000, 1000 + age)).toEqual({ text, pulse });
  });

  it("shows nothing without a reboot, after two minutes, or for a clock behind the host", () => {
    expect(rebootedState(null, 5)).toBeNull();
    expect(rebootedState(1000, 1120)).toBeNull();
    expect(rebootedState(1000, 990)).toEqual({ text: "rebooted just now", pulse: true });
  });

  it.each([
    [0, "0s ago"],
    [-30, "0s ago"],
    [59, "59s ago"],
    [90, "2 min ago"],
    [3599, "60 min ago"],
    [7200, "2 h ago"],
    [86400 * 3, "3 d ago"],
  ])("crash restart %s s ago → %s", (s, text) => expect(crashRestartAge(1_000_000 - s, 1_000_000)).toBe(text));
});

describe("log appliance notification", () => {
  it.each([
    [{ victorialogs_up: false, disk_alarm: true }, "VictoriaLogs is DOWN"],
    [{ victorialogs_up: true, disk_alarm: true, disk_free_pct: 4 }, "Disk low: 4% free"],
    [{ victorialogs_up: true, endpoints_offline: ["a", "b"] }, "2 endpoint(s) offline"],
  ])("%o → %s", (t, body) => expect(telemetryAlarmBody(t)).toBe(body));
});
