// Reads the series answer. Times and values may come as numbers or numeric
// texts; a point that is not a pair of finite numbers is dropped, and a
// series that is not a list reads as empty.
import { fieldsOf } from "./fields";
import { TELEMETRY_SERIES, type SeriesPoints } from "./telemetry-rules";

function numeric(v: unknown): number | undefined {
  if (typeof v === "number") return Number.isFinite(v) ? v : undefined;
  if (typeof v === "string" && v.trim() !== "") {
    const n = Number(v);
    return Number.isFinite(n) ? n : undefined;
  }
  return undefined;
}

export function readSeries(raw: unknown): SeriesPoints {
  const series = fieldsOf(fieldsOf(raw).series);
  const out: SeriesPoints = {};
  for (const { key } of TELEMETRY_SERIES) {
    const points = series[key];
    if (!Array.isArray(points)) continue;
    out[key] = points.flatMap((p): Array<[number, number]> => {
      if (!Array.isArray(p) || p.length < 2) return [];
      const t = numeric(p[0]);
      const v = numeric(p[1]);
      return t === undefined || v === undefined ? [] : [[t, v]];
    });
  }
  return out;
}
