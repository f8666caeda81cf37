"use client";

import { CartesianGrid, Line, LineChart, ReferenceArea, ResponsiveContainer, Tooltip, XAxis, YAxis } from "recharts";
import { Skeleton } from "@/components/ui/skeleton";
import {
  TELEMETRY_SERIES,
  mergeSeries,
  noDataBand,
  tickLabel,
  xRange,
  xTicks,
  type SeriesKey,
  type SeriesPoints,
  type WindowLabel,
} from "@/lib/telemetry-rules";
import { chartTooltipStyle } from "@/components/ui/chart-tooltip";

const axisText = { fill: "var(--text-faint)", fontSize: 11 };

/** The log volume by kind over the window; a skeleton until the first answer. */
export function VolumeChart({
  series,
  windowLabel,
  hidden,
}: {
  series: SeriesPoints | undefined;
  windowLabel: WindowLabel;
  hidden: ReadonlySet<SeriesKey>;
}) {
  const box = "relative w-full aspect-video min-h-[240px] max-h-[420px]";
  if (series === undefined)
    return (
      <div className={box} data-volume-chart="loading">
        <Skeleton className="h-full w-full" />
      </div>
    );
  const rows = mergeSeries(series);
  const now = Date.now();
  const range = xRange(now, windowLabel);
  const band = noDataBand(rows, now, windowLabel);
  return (
    <div className={box} data-volume-chart={rows.length} data-window={windowLabel}>
      <ResponsiveContainer width="100%" height="100%">
        <LineChart data={rows} margin={{ top: 8, right: 12, bottom: 4, left: 4 }}>
          <CartesianGrid strokeDasharray="3 3" stroke="rgba(128,128,128,0.15)" />
          <XAxis
            dataKey="t"
            type="number"
            scale="time"
            domain={range}
            ticks={xTicks(range, windowLabel)}
            allowDataOverflow
            minTickGap={56}
            tickFormatter={(t: number) => tickLabel(t, windowLabel)}
            tick={axisText}
            stroke="var(--axis-line)"
          />
          <YAxis width={44} allowDecimals={false} tick={axisText} stroke="var(--axis-line)" />
          <Tooltip
            {...chartTooltipStyle}
            labelFormatter={(t) => new Date(Number(t)).toLocaleString()}
          />
          {band && (
            <ReferenceArea
              x1={band[0]}
              x2={band[1]}
              fill="rgb(128,128,128)"
              fillOpacity={0.1}
              stroke="none"
              label={{ value: "no data", position: "insideTop", fontSize: 11, fill: "var(--text-faint)" }}
            />
          )}
          {TELEMETRY_SERIES.map((s) => (
            <Line
              key={s.key}
              type="monotone"
              dataKey={s.key}
              name={s.label}
              stroke={s.colour}
              strokeWidth={2}
              dot={false}
              isAnimationActive={false}
              connectNulls
              hide={hidden.has(s.key)}
            />
          ))}
        </LineChart>
      </ResponsiveContainer>
      {rows.length === 0 && (
        <p className="pointer-events-none absolute inset-0 flex items-center justify-center text-sm text-fg-muted">
          No data in this range yet.
        </p>
      )}
    </div>
  );
}
