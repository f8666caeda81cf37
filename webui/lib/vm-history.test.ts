import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  chartPoints,
  durationText,
  offlineBands,
  tickLabel,
  uptimeSummary,
  weekDayTicks,
  type MetricSample,
} from "./vm-history";

const s = (t: number, state?: string): MetricSample => ({ t, cpu: 10, mem: 20, disk: 30, state });
const on = (t: number) => s(t, "running");
const off = (t: number) => s(t, "shut-off");

describe("offline bands and uptime", () => {
  it.each([
    {
      case: "an outage starts at the last online sample before it",
      samples: [on(0), off(60), off(120), on(180)],
      bands: [[0, 180]],
      uptime: { online: "online 0m", offline: "offline 3m", share: "(100%)" },
    },
    {
      case: "starting offline: the band opens at the first sample",
      samples: [off(0), off(600), on(1200), on(3600)],
      bands: [[0, 1200]],
      uptime: { online: "online 40m", offline: "offline 20m", share: "(33%)" },
    },
    {
      case: "ending offline: the band closes at the last sample",
      samples: [on(0), on(3600), off(5400), off(7200)],
      bands: [[3600, 7200]],
      uptime: { online: "online 1.0h", offline: "offline 1.0h", share: "(50%)" },
    },
    {
      case: "all offline",
      samples: [off(0), off(36000)],
      bands: [[0, 36000]],
      uptime: { online: "online 0m", offline: "offline 10h", share: "(100%)" },
    },
    {
      case: "no outage over 5400 s",
      samples: [on(0), on(2700), on(5400)],
      bands: [],
      uptime: { online: "online 1.5h", offline: "offline 0m", share: null },
    },
    {
      case: "two outages; a sample without a state counts as online",
      samples: [on(0), off(100), s(200), off(300), off(400), on(500), on(1000)],
      bands: [
        [0, 200],
        [200, 500],
      ],
      uptime: { online: "online 8m", offline: "offline 8m", share: "(50%)" },
    },
    {
      case: "paused counts as offline",
      samples: [on(0), s(1800, "paused"), on(3600)],
      bands: [[0, 3600]],
      uptime: { online: "online 0m", offline: "offline 1.0h", share: "(100%)" },
    },
    {
      case: "a single sample: no summary",
      samples: [off(100)],
      bands: [[100, 100]],
      uptime: null,
    },
    {
      case: "no samples",
      samples: [],
      bands: [],
      uptime: null,
    },
  ])("$case", ({ samples, bands, uptime }) => {
    const found = offlineBands(samples);
    expect(found.map((b) => [b.start, b.end])).toEqual(bands);
    expect(uptimeSummary(samples, found)).toEqual(uptime);
  });

  it("breaks the lines across offline samples instead of bridging them", () => {
    expect(chartPoints([on(0), off(60), on(120)])).toEqual([
      { t: 0, cpu: 10, mem: 20, disk: 30 },
      { t: 60, cpu: null, mem: null, disk: null },
      { t: 120, cpu: 10, mem: 20, disk: 30 },
    ]);
  });
});

describe("durationText", () => {
  it.each([
    [0, "0m"],
    [29, "0m"],
    [90, "2m"],
    [3599, "60m"],
    [3600, "1.0h"],
    [5400, "1.5h"],
    [35999, "10.0h"],
    [36000, "10h"],
    [7 * 86400, "168h"],
  ])("%i s → %s", (seconds, text) => {
    expect(durationText(seconds)).toBe(text);
  });
});

describe("the 7-day ticks", () => {
  // A zone with a daylight-saving change: the clocks go forward on
  // 30 March 2025 and back on 26 October 2025.
  const zone = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = "Europe/Berlin";
  });
  afterAll(() => {
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
  });

  const at = (iso: string) => Date.parse(iso) / 1000;
  const local = (ticks: number[]) =>
    ticks.map((t) => {
      const d = new Date(t * 1000);
      return `${d.getMonth() + 1}/${d.getDate()} ${d.getHours()}:${String(d.getMinutes()).padStart(2, "0")}`;
    });

  it.each([
    {
      case: "across the spring change",
      last: "2025-04-02T10:00:00+02:00",
      days: ["3/27", "3/28", "3/29", "3/30", "3/31", "4/1", "4/2"],
      weekdays: ["T", "F", "S", "S", "M", "T", "W"],
    },
    {
      case: "across the autumn change",
      last: "2025-10-28T23:59:00+01:00",
      days: ["10/22", "10/23", "10/24", "10/25", "10/26", "10/27", "10/28"],
      weekdays: ["W", "T", "F", "S", "S", "M", "T"],
    },
  ])("every tick is a local midnight $case", ({ last, days, weekdays }) => {
    const ticks = weekDayTicks([s(at(last) - 7 * 86400), s(at(last))]);
    expect(local(ticks)).toEqual(days.map((d) => `${d} 0:00`));
    expect(ticks.map((t) => tickLabel("7d", t))).toEqual(weekdays);
  });

  it("the day of the spring change is 23 hours long, of the autumn change 25", () => {
    const spring = weekDayTicks([s(0), s(at("2025-04-02T10:00:00+02:00"))]);
    const autumn = weekDayTicks([s(0), s(at("2025-10-28T10:00:00+01:00"))]);
    expect(spring[4] - spring[3]).toBe(23 * 3600);
    expect(autumn[5] - autumn[4]).toBe(25 * 3600);
  });

  it("needs two samples", () => {
    expect(weekDayTicks([s(at("2025-04-02T10:00:00+02:00"))])).toEqual([]);
  });

  it.each([
    ["1h", "2025-04-02T09:05:00+02:00", "09:05"],
    ["24h", "2025-04-02T23:59:00+02:00", "23:59"],
  ] as const)("%s labels read as hour and minute", (range, iso, label) => {
    expect(tickLabel(range, at(iso))).toBe(label);
  });
});
