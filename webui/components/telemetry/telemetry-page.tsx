"use client";

import { useState } from "react";
import { PageHeading } from "@/components/ops/page-heading";
import { useTelemetryHealth } from "@/lib/swr/use-telemetry-health";
import { useTelemetrySeries } from "@/lib/swr/use-telemetry-series";
import { DEFAULT_WINDOW, offlineLine, type SeriesKey, type WindowLabel } from "@/lib/telemetry-rules";
import { LegendToggles } from "./legend-toggles";
import { TelemetryTiles } from "./telemetry-tiles";
import { VolumeChart } from "./volume-chart";
import { WindowSwitcher } from "./window-switcher";

export function TelemetryPage() {
  const [chosen, setChosen] = useState<WindowLabel>(DEFAULT_WINDOW);
  const [hidden, setHidden] = useState<ReadonlySet<SeriesKey>>(new Set());
  const health = useTelemetryHealth();
  const series = useTelemetrySeries(chosen);
  const offline = offlineLine(health);

  const toggle = (key: SeriesKey) =>
    setHidden((h) => {
      const next = new Set(h);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });

  return (
    <div className="space-y-6">
      <PageHeading
        title="Telemetry"
        description="Fleet logs — one pane of glass."
        aside={<WindowSwitcher value={chosen} onChange={setChosen} />}
      />
      <TelemetryTiles health={health} />
      <section aria-label="Log volume" className="space-y-3 rounded-xl border border-line bg-surface p-4">
        <LegendToggles hidden={hidden} onToggle={toggle} />
        <VolumeChart series={series} windowLabel={chosen} hidden={hidden} />
        {offline && <p className="text-sm text-fg-error select-text">{offline}</p>}
      </section>
    </div>
  );
}
