// The Telemetry page's rules: its series and windows, how series answers
// become chart rows, the missing-data band and the tiles. Pure, so each rule
// is a table test; the components only place what these return.
import { MISSING } from "./fields";
import type { TelemetryAnswer } from "./health";

export type SeriesKey = "telemetry" | "app_errors" | "sys_errors" | "network";

/** The series in drawing and legend order. */
export const TELEMETRY_SERIES: ReadonlyArray<{ key: SeriesKey; label: string; colour: string }> = [
  { key: "telemetry", label: "Telemetry", colour: "#10b981" },
  { key: "app_errors", label: "App errors", colour: "#f59e0b" },
  { key: "sys_errors", label: "Sys errors", colour: "#ef4444" },
  { key: "network", label: "Network", colour: "#6366f1" },
];

export type WindowLabel = "1h" | "6h" | "24h" | "1w" | "30d" | "3mo" | "6mo" | "1yr";

/** The window switcher's choices, in its order. */
export const TELEMETRY_WINDOWS: ReadonlyArray<{ label: WindowLabel; windowSec: number; stepSec: number }> = [
  { label: "1h", windowSec: 3600, stepSec: 60 },
  { label: "6h", windowSec: 21600, stepSec: 300 },
  { label: "24h", windowSec: 86400, stepSec: 900 },
  { label: "1w", windowSec: 604800, stepSec: 3600 },
  { label: "30d", windowSec: 2592000, stepSec: 21600 },
  { label: "3mo", windowSec: 7776000, stepSec: 86400 },
  { label: "6mo", windowSec: 15552000, stepSec: 172800 },
  { label: "1yr", windowSec: 31536000, stepSec: 345600 },
];

export const DEFAULT_WINDOW: WindowLabel = "1w";

export function telemetryWindow(label: WindowLabel) {
  return TELEMETRY_WINDOWS.find((w) => w.label === label) ?? TELEMETRY_WINDOWS[3];
}

/** The series read's path, which is also its cache key: each window is cached apart. */
export function seriesPath(label: WindowLabel): string {
  const w = telemetryWindow(label);
  return `/api/telemetry/series?window_sec=${w.windowSec}&step_sec=${w.stepSec}`;
}

/** A series answer: for each key, its points as [Unix seconds, value]. */
export type SeriesPoints = Partial<Record<SeriesKey, Array<[number, number]>>>;

/** One chart row: the time in milliseconds and the value of each series that has a point then. */
export type ChartRow = { t: number } & Partial<Record<SeriesKey, number>>;

/** Merges the series into rows by time, oldest first; a time only some series have leaves the others out. */
export function mergeSeries(series: SeriesPoints): ChartRow[] {
  const rows = new Map<number, ChartRow>();
  for (const { key } of TELEMETRY_SERIES) {
    for (const [time, value] of series[key] ?? []) {
      const row = rows.get(time) ?? { t: time * 1000 };
      row[key] = value;
      rows.set(time, row);
    }
  }
  return [...rows.values()].sort((a, b) => a.t - b.t);
}

/** The x range in milliseconds: the window up to now. */
export function xRange(nowMs: number, label: WindowLabel): [number, number] {
  return [nowMs - telemetryWindow(label).windowSec * 1000, nowMs];
}

/**
 * The "no data" band, [start of the range, first row], when there are rows
 * and the first lies more than two steps after the range starts; else null.
 */
export function noDataBand(rows: readonly ChartRow[], nowMs: number, label: WindowLabel): [number, number] | null {
  const w = telemetryWindow(label);
  const [start] = xRange(nowMs, label);
  const first = Math.min(rows.length > 0 ? rows[0].t : nowMs, nowMs);
  if (rows.length === 0 || first - start <= 2 * w.stepSec * 1000) return null;
  return [start, first];
}

/** An x tick: short month and day for windows longer than a day, else hour and minute. */
export function tickLabel(tMs: number, label: WindowLabel): string {
  const d = new Date(tMs);
  return telemetryWindow(label).windowSec > 86400
    ? d.toLocaleDateString(undefined, { month: "short", day: "numeric" })
    : d.toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" });
}

/**
 * Where the x ticks go: for windows longer than a day, every local midnight
 * in the range, so no two ticks read the same date (the chart drops those
 * that would sit closer than its tick gap); shorter windows leave it to the
 * chart.
 */
export function xTicks([start, end]: [number, number], label: WindowLabel): number[] | undefined {
  if (telemetryWindow(label).windowSec <= 86400) return undefined;
  const ticks: number[] = [];
  const d = new Date(start);
  d.setHours(24, 0, 0, 0);
  for (; d.getTime() <= end; d.setDate(d.getDate() + 1)) ticks.push(d.getTime());
  return ticks;
}

export interface TelemetryTile {
  label: string;
  value: string;
  bad: boolean;
}

const count = (v: string[] | number | undefined): number => (Array.isArray(v) ? v.length : (v ?? 0));

/** The four stat tiles, from the health answer (undefined while it loads or when it could not be read). */
export function telemetryTiles(h: TelemetryAnswer | undefined): TelemetryTile[] {
  const offline = h?.endpoints_offline ?? [];
  const anyOffline = offline.length > 0;
  const pct = h?.disk_free_pct;
  return [
    {
      label: "Endpoints streaming",
      value: h ? `${count(h.endpoints_streaming)}/${h.endpoints_expected ?? 0}` : MISSING,
      bad: anyOffline,
    },
    { label: "Offline", value: h ? String(offline.length) : MISSING, bad: anyOffline },
    { label: "Disk free", value: pct === undefined || pct === null ? MISSING : `${pct}%`, bad: h?.disk_alarm === true },
    { label: "Store", value: h?.victorialogs_up ? "up" : "down", bad: h !== undefined && !h.victorialogs_up },
  ];
}

/** The line under the chart, or null when every endpoint streams. */
export function offlineLine(h: TelemetryAnswer | undefined): string | null {
  const offline = h?.endpoints_offline ?? [];
  return offline.length > 0 ? `Offline: ${offline.join(", ")}` : null;
}
