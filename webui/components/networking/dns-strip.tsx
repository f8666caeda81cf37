"use client";

import type { IconDefinition } from "@fortawesome/fontawesome-common-types";
import { faDollarSign } from "@fortawesome/free-solid-svg-icons/faDollarSign";
import { faGlobe } from "@fortawesome/free-solid-svg-icons/faGlobe";
import { faSatelliteDish } from "@fortawesome/free-solid-svg-icons/faSatelliteDish";
import { faTowerCell } from "@fortawesome/free-solid-svg-icons/faTowerCell";
import { faWandMagicSparkles } from "@fortawesome/free-solid-svg-icons/faWandMagicSparkles";
import { FaIcon } from "@/components/ui/fa-icon";
import { Skeleton } from "@/components/ui/skeleton";
import { cn } from "@/lib/cn";
import type { MeshDns } from "@/lib/mesh";
import { dnsTiles, tileTooltip, type TileAccent, type TileIcon } from "@/lib/mesh-rules";

const ICONS: Record<TileIcon, IconDefinition> = {
  globe: faGlobe,
  "tower-cell": faTowerCell,
  wand: faWandMagicSparkles,
  satellite: faSatelliteDish,
  dollar: faDollarSign,
};

const ACCENTS: Record<TileAccent, string> = {
  ok: "text-emerald-600 dark:text-emerald-400",
  muted: "text-fg-subtle",
  brand: "text-fg-brand",
};

const GRID = "grid grid-cols-[repeat(auto-fill,minmax(180px,1fr))] gap-3";

/** The mesh's DNS and relay settings, one tile each. */
export function DnsStrip({ dns }: { dns: MeshDns | undefined }) {
  if (!dns) {
    return (
      <div aria-hidden="true" className={GRID}>
        {Array.from({ length: 5 }, (_, i) => (
          <div key={i} className="space-y-2 rounded-lg border border-line bg-surface p-3">
            <Skeleton className="h-3 w-20" />
            <Skeleton className="h-4 w-28" />
            <Skeleton className="h-3 w-24" />
          </div>
        ))}
      </div>
    );
  }
  return (
    <ul aria-label="DNS and relays" className={GRID}>
      {dnsTiles(dns).map((t) => (
        <li key={t.label} title={tileTooltip(t)} className="min-w-0 rounded-lg border border-line bg-surface p-3">
          <div className="flex items-center gap-2">
            <FaIcon icon={ICONS[t.icon]} size={14} className={cn("shrink-0", ACCENTS[t.accent])} />
            <span className="text-[11px] font-medium uppercase tracking-wide text-fg-subtle">{t.label}</span>
          </div>
          <div className="mt-1 truncate font-mono text-sm text-fg-strong">{t.value}</div>
          <div className="truncate text-xs text-fg-faint">{t.hint}</div>
        </li>
      ))}
    </ul>
  );
}
