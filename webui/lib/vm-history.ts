// Rules for a VM's resource history: which spans it was offline, the uptime
// summary, and the chart's ticks and labels. Times are Unix seconds.

export const METRICS_RANGES = ["1h", "6h", "24h", "7d", "30d", "90d"] as const;
export type MetricsRange = (typeof METRICS_RANGES)[number];
export const DEFAULT_RANGE: MetricsRange = "7d";

export interface MetricSample {
  t: number;
  cpu: number | null;
  mem: number | null;
  disk: number | null;
  /** The VM's state at that time; absent when the host did not say. */
  state?: string;
}

export interface OfflineBand {
  start: number;
  end: number;
}

/** A point of the chart: offline samples carry no values, so the lines break there. */
export interface ChartPoint {
  t: number;
  cpu: number | null;
  mem: number | null;
  disk: number | null;
}

export interface UptimeSummary {
  online: string;
  offline: string;
  /** "(<n>%)" when the VM was offline at all. */
  share: string | null;
}

export const isOffline = (s: MetricSample) => s.state !== undefined && s.state !== "running";

/**
 * The spans the VM was offline. A span starts at the last online sample
 * before the outage (the VM went down somewhere after it), or at the first
 * sample when the range opens offline, and ends at the next online sample,
 * or at the last sample when the range closes offline.
 */
export function offlineBands(samples: readonly MetricSample[]): OfflineBand[] {
  const bands: OfflineBand[] = [];
  let start: number | null = null;
  let lastOn: number | null = null;
  for (const s of samples) {
    if (isOffline(s)) {
      if (start === null) start = lastOn ?? s.t;
    } else {
      if (start !== null) {
        bands.push({ start, end: s.t });
        start = null;
      }
      lastOn = s.t;
    }
  }
  if (start !== null && samples.length > 0) bands.push({ start, end: samples[samples.length - 1].t });
  return bands;
}

export function chartPoints(samples: readonly MetricSample[]): ChartPoint[] {
  return samples.map((s) =>
    isOffline(s) ? { t: s.t, cpu: null, mem: null, disk: null } : { t: s.t, cpu: s.cpu, mem: s.mem, disk: s.disk },
  );
}

/** "42m" below an hour, "1.5h" below ten hours, "12h" from there. */
export function durationText(seconds: number): string {
  const hours = seconds / 3600;
  if (hours < 1) return `${Math.round(seconds / 60)}m`;
  if (hours < 10) return `${hours.toFixed(1)}h`;
  return `${Math.round(hours)}h`;
}

/** Online and offline time over the samples' span; none for fewer than two samples or no span. */
export function uptimeSummary(samples: readonly MetricSample[], bands: readonly OfflineBand[]): UptimeSummary | null {
  if (samples.length < 2) return null;
  const span = samples[samples.length - 1].t - samples[0].t;
  if (!(span > 0)) return null;
  const total = bands.reduce((sum, b) => sum + (b.end - b.start), 0);
  const off = Math.min(span, Math.max(0, total));
  return {
    online: `online ${durationText(span - off)}`,
    offline: `offline ${durationText(off)}`,
    share: off > 0 ? `(${((100 * off) / span).toFixed(0)}%)` : null,
  };
}

/**
 * The "7d" ticks: the local midnight of the last sample's day and the six
 * before it, oldest first. Built from the calendar date, not by subtracting
 * 24 h, so a day of 23 or 25 hours still ticks at midnight.
 */
export function weekDayTicks(samples: readonly MetricSample[]): number[] {
  if (samples.length < 2) return [];
  const last = new Date(samples[samples.length - 1].t * 1000);
  const ticks: number[] = [];
  for (let back = 6; back >= 0; back--) {
    const midnight = new Date(last.getFullYear(), last.getMonth(), last.getDate() - back);
    ticks.push(midnight.getTime() / 1000);
  }
  return ticks;
}

const WEEKDAY_INITIALS = ["S", "M", "T", "W", "T", "F", "S"];
const pad2 = (n: number) => String(n).padStart(2, "0");

/** The X axis label of a tick at `t` for the range shown. */
export function tickLabel(range: MetricsRange, t: number): string {
  const d = new Date(t * 1000);
  switch (range) {
    case "1h":
    case "6h":
    case "24h":
      return `${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
    case "7d":
      return WEEKDAY_INITIALS[d.getDay()];
    default:
      return d.toLocaleDateString(undefined, { month: "short", day: "numeric" });
  }
}
