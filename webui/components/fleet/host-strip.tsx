"use client";

import type { IconDefinition } from "@fortawesome/fontawesome-common-types";
import { faDatabase } from "@fortawesome/free-solid-svg-icons/faDatabase";
import { faGaugeHigh } from "@fortawesome/free-solid-svg-icons/faGaugeHigh";
import { faHardDrive } from "@fortawesome/free-solid-svg-icons/faHardDrive";
import { faMemory } from "@fortawesome/free-solid-svg-icons/faMemory";
import { faMicrochip } from "@fortawesome/free-solid-svg-icons/faMicrochip";
import { faServer } from "@fortawesome/free-solid-svg-icons/faServer";
import { memo } from "react";
import { FaIcon } from "@/components/ui/fa-icon";
import { Skeleton } from "@/components/ui/skeleton";
import { cn } from "@/lib/cn";
import { gaugeTooltip, hostGauges, type GaugeIcon, type HostGauge, type MemoryPolicy } from "@/lib/host-gauges";
import type { HostSummary, VmRecord } from "@/lib/vm";
import { usageColour } from "@/lib/vm-rules";

const ICONS: Record<GaugeIcon, IconDefinition> = {
  microchip: faMicrochip,
  memory: faMemory,
  "hard-drive": faHardDrive,
  server: faServer,
  "gauge-high": faGaugeHigh,
  database: faDatabase,
};

function Bar({ ratio }: { ratio: number }) {
  return (
    <div className="h-1 overflow-hidden rounded-full bg-surface-mute">
      <div className="h-full rounded-full" style={{ width: `${100 * ratio}%`, background: usageColour(ratio) }} />
    </div>
  );
}

function CompactGauge({ g }: { g: HostGauge }) {
  return (
    <div title={gaugeTooltip(g)} data-gauge={g.label} className={cn("flex min-w-0 flex-col gap-1 rounded-md border border-line bg-surface px-2 py-1.5", g.dimmed && "opacity-60")}>
      <div className="flex min-w-0 items-center gap-1.5">
        <FaIcon icon={ICONS[g.icon]} size={11} className="shrink-0 text-fg-subtle" />
        <span className="sr-only">{g.label}</span>
        <span className="truncate font-mono text-[11px] text-fg-default">{g.compact}</span>
      </div>
      <Bar ratio={g.ratio} />
    </div>
  );
}

function GaugeTile({ g }: { g: HostGauge }) {
  return (
    <div title={gaugeTooltip(g)} data-gauge={g.label} className={cn("min-w-0 rounded-lg border border-line bg-surface p-3", g.dimmed && "opacity-60")}>
      <div className="flex items-center gap-1.5 text-[10px] font-medium uppercase tracking-wide text-fg-subtle">
        <FaIcon icon={ICONS[g.icon]} size={11} />
        {g.label}
      </div>
      <div className="mt-1 font-mono text-sm font-semibold text-fg-strong">{g.value}</div>
      <div className="mt-1.5">
        <Bar ratio={g.ratio} />
      </div>
      <div className="mt-1 truncate text-[10px] text-fg-subtle">{g.hint}</div>
    </div>
  );
}

/** The host's six gauges: a compact strip below xl, tiles from xl. */
export const HostStrip = memo(function HostStrip({
  host,
  policy,
  fleet,
}: {
  host?: HostSummary;
  policy?: MemoryPolicy;
  fleet?: readonly VmRecord[];
}) {
  if (!host) {
    return (
      <section aria-label="Host" aria-busy="true" className="grid grid-cols-3 gap-2 min-[480px]:grid-cols-6 xl:grid-cols-[repeat(auto-fit,minmax(150px,1fr))]">
        {Array.from({ length: 6 }, (_, i) => (
          <Skeleton key={i} className="h-10 rounded-md xl:h-[84px] xl:rounded-lg" />
        ))}
      </section>
    );
  }
  const gauges = hostGauges(host, policy, fleet);
  return (
    <section aria-label="Host">
      <div className="grid grid-cols-3 gap-2 min-[480px]:grid-cols-6 xl:hidden">
        {gauges.map((g, i) => (
          <CompactGauge key={i} g={g} />
        ))}
      </div>
      <div className="hidden gap-2 xl:grid xl:grid-cols-[repeat(auto-fit,minmax(150px,1fr))]">
        {gauges.map((g, i) => (
          <GaugeTile key={i} g={g} />
        ))}
      </div>
    </section>
  );
});
