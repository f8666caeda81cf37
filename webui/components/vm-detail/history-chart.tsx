"use client";

import {
  CartesianGrid,
  Legend,
  Line,
  LineChart,
  ReferenceArea,
  ResponsiveContainer,
  Tooltip,
  XAxis,
  YAxis,
} from "recharts";
import { chartPoints, tickLabel, weekDayTicks, type MetricSample, type MetricsRange, type OfflineBand } from "@/lib/vm-history";
import { chartTooltipStyle } from "@/components/ui/chart-tooltip";

// CPU and memory are two close reds; memory is also dashed, so the two stay
// apart where they cross.
const SERIES = [
  { key: "cpu", name: "CPU", colour: "var(--color-error-500)", dash: undefined },
  { key: "mem", name: "Memory", colour: "var(--color-brand-500)", dash: "5 3" },
  { key: "disk", name: "Disk", colour: "var(--color-success-500)", dash: undefined },
] as const;

const tickStyle = { fill: "var(--text-subtle)", fontSize: 11 };

/** CPU, memory and disk over the range, with the offline spans shaded and the lines broken across them. */
export function HistoryChart({
  samples,
  bands,
  range,
}: {
  samples: readonly MetricSample[];
  bands: readonly OfflineBand[];
  range: MetricsRange;
}) {
  const points = chartPoints(samples);
  const weekTicks = range === "7d" ? weekDayTicks(samples) : undefined;
  return (
    <ResponsiveContainer width="100%" height="100%">
      <LineChart data={points} margin={{ top: 8, right: 12, left: 0, bottom: 0 }}>
        <CartesianGrid vertical={false} stroke="var(--grid-line)" />
        <XAxis
          dataKey="t"
          type="number"
          domain={["dataMin", "dataMax"]}
          ticks={weekTicks}
          interval={weekTicks ? 0 : "preserveEnd"}
          tickFormatter={(t: number) => tickLabel(range, t)}
          tick={tickStyle}
          stroke="var(--axis-line)"
          tickLine={{ stroke: "var(--axis-line)" }}
          minTickGap={8}
        />
        <YAxis
          domain={[0, 100]}
          ticks={[0, 25, 50, 75, 100]}
          tickFormatter={(v: number) => `${v}%`}
          width={42}
          tick={tickStyle}
          stroke="var(--axis-line)"
          tickLine={{ stroke: "var(--axis-line)" }}
        />
        <Tooltip
          {...chartTooltipStyle}
          labelFormatter={(t) => new Date(Number(t) * 1000).toLocaleString()}
          formatter={(value, name) => [typeof value === "number" ? `${value.toFixed(1)}%` : String(value), name]}
        />
        <Legend
          wrapperStyle={{ fontSize: 12 }}
          itemSorter={null}
          // The series' colours mark the icons; the names are text and read as such.
          formatter={(value) => <span style={{ color: "var(--text-default)" }}>{value}</span>}
        />
        {bands.map((b) => (
          <ReferenceArea
            key={`${b.start}-${b.end}`}
            x1={b.start}
            x2={b.end}
            ifOverflow="extendDomain"
            fill="var(--text-subtle)"
            fillOpacity={0.22}
            stroke="var(--text-subtle)"
            strokeOpacity={0.4}
            strokeDasharray="3 3"
            label={{ value: "offline", position: "insideTop", fontSize: 10, fill: "var(--text-muted)", offset: 6 }}
          />
        ))}
        {SERIES.map((s) => (
          <Line
            key={s.key}
            type="monotone"
            dataKey={s.key}
            name={s.name}
            stroke={s.colour}
            strokeWidth={1.5}
            strokeDasharray={s.dash}
            dot={false}
            activeDot={{ r: 3 }}
            isAnimationActive={false}
            connectNulls={false}
          />
        ))}
      </LineChart>
    </ResponsiveContainer>
  );
}
