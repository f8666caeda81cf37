import { describe, expect, it } from "vitest";
import type { TelemetryAnswer } from "./health";
import { readTelemetry } from "./health-answers";
import { readSeries } from "./telemetry-answers";
import {
  DEFAULT_WINDOW,
  TELEMETRY_WINDOWS,
  mergeSeries,
  noDataBand,
  offlineLine,
  seriesPath,
  telemetryTiles,
  tickLabel,
  xTicks,
  type ChartRow,
  type WindowLabel,
} from "./telemetry-rules";

describe("the series windows", () => {
  it("are the switcher's eight windows in order, the default a week", () => {
    expect(TELEMETRY_WINDOWS.map((w) => w.label)).toEqual(["1h", "6h", "24h", "1w", "30d", "3mo", "6mo", "1yr"]);
    expect(DEFAULT_WINDOW).toBe("1w");
  });

  it.each<[WindowLabel, string]>([
    ["1h", "/api/telemetry/series?window_sec=3600&step_sec=60"],
    ["6h", "/api/telemetry/series?window_sec=21600&step_sec=300"],
    ["24h", "/api/telemetry/series?window_sec=86400&step_sec=900"],
    ["1w", "/api/telemetry/series?window_sec=604800&step_sec=3600"],
    ["30d", "/api/telemetry/series?window_sec=2592000&step_sec=21600"],
    ["3mo", "/api/telemetry/series?window_sec=7776000&step_sec=86400"],
    ["6mo", "/api/telemetry/series?window_sec=15552000&step_sec=172800"],
    ["1yr", "/api/telemetry/series?window_sec=31536000&step_sec=345600"],
  ])("%s reads %s", (label, path) => expect(seriesPath(label)).toBe(path));

  it.each<[WindowLabel, "time" | "date"]>([
    ["1h", "time"],
    ["24h", "time"],
    ["1w", "date"],
    ["1yr", "date"],
  ])("%s labels its ticks by %s", (label, kind) => {
    const t = new Date(2026, 2, 14, 9, 5).getTime();
    const expected =
      kind === "time"
        ? new Date(t).toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" })
        : new Date(t).toLocaleDateString(undefined, { month: "short", day: "numeric" });
    expect(tickLabel(t, label)).toBe(expected);
  });
});

describe("the x ticks", () => {
  const at = (y: number, m: number, d: number, h = 0) => new Date(y, m, d, h).getTime();
  it.each<[string, WindowLabel, [number, number], number[] | undefined]>([
    ["a day or less is left to the chart", "24h", [at(2026, 0, 1, 6), at(2026, 0, 2, 6)], undefined],
    ["a week: each local midnight in the range", "1w", [at(2026, 0, 1, 6), at(2026, 0, 8, 6)], [2, 3, 4, 5, 6, 7, 8].map((d) => at(2026, 0, d))],
    ["a range starting at midnight starts with the next one", "1w", [at(2026, 0, 1), at(2026, 0, 3)], [at(2026, 0, 2), at(2026, 0, 3)]],
  ])("%s", (_, label, range, ticks) => expect(xTicks(range, label)).toEqual(ticks));

  it("a year has one tick per day, never two for one date", () => {
    const ticks = xTicks([at(2025, 0, 1, 12), at(2026, 0, 1, 12)], "1yr")!;
    expect(ticks).toHaveLength(365);
    expect(new Set(ticks.map((t) => new Date(t).toDateString())).size).toBe(365);
  });
});

describe("merging series into rows", () => {
  it.each<[string, Parameters<typeof mergeSeries>[0], ChartRow[]]>([
    ["nothing", {}, []],
    [
      "a shared time makes one row",
      { telemetry: [[100, 5]], app_errors: [[100, 2]] },
      [{ t: 100_000, telemetry: 5, app_errors: 2 }],
    ],
    [
      "different times give a row per series, sorted",
      { network: [[200, 1]], sys_errors: [[100, 3]] },
      [
        { t: 100_000, sys_errors: 3 },
        { t: 200_000, network: 1 },
      ],
    ],
  ])("%s", (_, series, rows) => expect(mergeSeries(series)).toEqual(rows));

  it("merges a time sent as a numeric text with the same number of another series", () => {
    const series = readSeries({ series: { telemetry: [["1700000000", "12"]], network: [[1700000000, 4]] } });
    expect(mergeSeries(series)).toEqual([{ t: 1_700_000_000_000, telemetry: 12, network: 4 }]);
  });
});

describe("the no-data band", () => {
  const now = 1_700_000_000_000;
  const start = now - 3600_000;
  it.each<[string, ChartRow[], [number, number] | null]>([
    ["no rows, no band", [], null],
    ["first point 3 minutes in: band", [{ t: start + 180_000, telemetry: 1 }], [start, start + 180_000]],
    ["first point 2 minutes in: none", [{ t: start + 120_000, telemetry: 1 }], null],
    ["a first point in the future is cut at now", [{ t: now + 60_000, telemetry: 1 }], [start, now]],
  ])("1h: %s", (_, rows, band) => expect(noDataBand(rows, now, "1h")).toEqual(band));
});

describe("the tiles", () => {
  const values = (h: TelemetryAnswer | undefined) => telemetryTiles(h).map((t) => [t.label, t.value, t.bad]);
  it.each<[string, TelemetryAnswer | undefined, Array<[string, string, boolean]>]>([
    [
      "loading",
      undefined,
      [
        ["Endpoints streaming", "—", false],
        ["Offline", "—", false],
        ["Disk free", "—", false],
        ["Store", "down", false],
      ],
    ],
    [
      "healthy, disk unknown",
      { victorialogs_up: true, endpoints_expected: 6, endpoints_streaming: ["a", "b", "c", "d", "e", "f"], endpoints_offline: [], disk_free_pct: null },
      [
        ["Endpoints streaming", "6/6", false],
        ["Offline", "0", false],
        ["Disk free", "—", false],
        ["Store", "up", false],
      ],
    ],
    [
      "a collector offline, disk alarm, store down",
      { victorialogs_up: false, endpoints_expected: 2, endpoints_streaming: 1, endpoints_offline: ["db"], disk_free_pct: 4, disk_alarm: true },
      [
        ["Endpoints streaming", "1/2", true],
        ["Offline", "1", true],
        ["Disk free", "4%", true],
        ["Store", "down", true],
      ],
    ],
  ])("%s", (_, h, tiles) => expect(values(h)).toEqual(tiles));

  it.each<[string, TelemetryAnswer | undefined, string | null]>([
    ["loading", undefined, null],
    ["nobody offline", { endpoints_offline: [] }, null],
    ["two offline", { endpoints_offline: ["db-primary", "web"] }, "Offline: db-primary, web"],
  ])("the offline line: %s", (_, h, line) => expect(offlineLine(h)).toBe(line));
});

describe("malformed answers", () => {
  it.each<[string, unknown, ReturnType<typeof readSeries>]>([
    ["null", null, {}],
    ["a list", [1, 2], {}],
    ["series not an object", { series: "x" }, {}],
    ["a series that is not a list", { series: { telemetry: { a: 1 } } }, {}],
    [
      "bad points are dropped, good ones kept",
      { series: { telemetry: [[1, 2], [1], "x", [null, 3], ["a", 1], [2, "NaN"], [3, Infinity], ["4", "5"]], network: [] } },
      { telemetry: [[1, 2], [4, 5]], network: [] },
    ],
    ["unknown keys are ignored", { series: { other: [[1, 2]] } }, {}],
  ])("series: %s", (_, raw, read) => expect(readSeries(raw)).toEqual(read));

  it("a health answer of the wrong shape shows nothing it cannot read", () => {
    const h = readTelemetry({ endpoints_offline: "db", disk_free_pct: "lots", victorialogs_up: "yes" });
    expect(telemetryTiles(h).map((t) => t.value)).toEqual(["0/0", "0", "—", "down"]);
    expect(offlineLine(h)).toBeNull();
  });
});
