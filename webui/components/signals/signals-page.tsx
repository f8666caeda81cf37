"use client";

import { Database, LockKeyhole, Route, ShieldCheck } from "lucide-react";
import Link from "next/link";
import { PageHeading } from "@/components/ops/page-heading";
import { StatTile } from "@/components/ops/stat-tile";
import { Skeleton } from "@/components/ui/skeleton";
import { apiTileValue, inventoryTileValue, signalsStatus } from "@/lib/signals-rules";
import { useDeviceInventory } from "@/lib/swr/use-device-inventory";
import { useHealthRead } from "@/lib/swr/use-health-read";
import { InventoryPanel } from "./inventory-panel";
import { RuntimeCard } from "./runtime-card";
import { SignalsCard } from "./signals-card";

const good = "text-emerald-600 dark:text-emerald-400";
const warn = "text-amber-600 dark:text-amber-400";

/** The cyber appliance's page, at "/signals" and "/cyber" alike. */
export function SignalsPage() {
  const health = useHealthRead("cyber");
  const inventory = useDeviceInventory();
  const s = signalsStatus(health);

  return (
    <div className="space-y-6">
      <PageHeading
        title="Vellmoor Signals"
        description="Rolling Device Inventory, RF/wireless enrichment, tailnet-only Cyber API, UniFi firewall signal path, Suricata ET Open baseline."
        aside={
          <Link
            href="/vm?name=VELLMOOR-CYBER-001"
            className="inline-flex items-center rounded-md border border-line bg-surface px-3 py-1.5 text-sm font-medium text-fg-brand hover:bg-surface-mute focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
          >
            VM details
          </Link>
        }
      />
      {s.unreachable && (
        <p role="alert" className="rounded-lg border border-amber-500/40 bg-amber-500/10 px-4 py-2 text-sm text-amber-900 dark:text-amber-200">
          Signals health is unreachable right now — retrying in the background.
        </p>
      )}
      {s.paused && (
        <section className="rounded-xl border border-amber-500/50 bg-amber-500/10 p-4" aria-labelledby="paused-title">
          <h2 id="paused-title" className="flex items-center gap-2 text-sm font-semibold text-amber-900 dark:text-amber-200">
            <span className="h-2 w-2 rounded-full bg-amber-500" aria-hidden="true" />
            Signals scanning is PAUSED
          </h2>
          <p className="mt-1 text-sm text-amber-900 dark:text-amber-200">
            All Vellmoor Signals scanning is stopped (Cyber VM shut down + local service disabled) and will not restart on
            reboot until you resume.{health.data?.reason ? ` — ${health.data.reason}` : ""}
          </p>
        </section>
      )}
      {s.loading ? (
        <div className="grid grid-cols-1 gap-3 sm:grid-cols-2 md:grid-cols-4">
          {Array.from({ length: 4 }, (_, i) => (
            <Skeleton key={i} className="h-[86px] rounded-xl" />
          ))}
        </div>
      ) : (
        <div className="grid grid-cols-1 gap-3 sm:grid-cols-2 md:grid-cols-4">
          <StatTile label="API" icon={ShieldCheck} iconClassName={s.healthy ? good : warn} value={apiTileValue(s)} />
          <StatTile label="Access" icon={LockKeyhole} iconClassName={good} value="tailnet" />
          <StatTile label="BGP gate" icon={Route} iconClassName="text-sky-600 dark:text-sky-400" value="reserved" />
          <StatTile
            label="Inventory"
            icon={Database}
            iconClassName={inventory.data?.available ? good : warn}
            value={inventoryTileValue(inventory.data)}
          />
        </div>
      )}
      <InventoryPanel inventory={inventory.data} />
      <div className="grid grid-cols-1 gap-4 lg:grid-cols-2">
        <RuntimeCard health={health.data} status={s} />
        <SignalsCard />
      </div>
    </div>
  );
}
