import { SkeletonLines } from "@/components/ui/skeleton";
import type { DeviceInventory } from "@/lib/signals";
import { inventoryCounters, inventoryLine, namespaceTiles } from "@/lib/signals-rules";
import { NamespaceIcon } from "./namespace-icon";
import { ObservationStream } from "./observation-stream";
import { RecentDevices } from "./recent-devices";
import { RecentRuns } from "./recent-runs";

export function InventoryPanel({ inventory }: { inventory: DeviceInventory | undefined }) {
  return (
    <section className="rounded-xl border border-line bg-surface p-4 sm:p-6" aria-labelledby="inventory-title">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div className="min-w-0 flex-1 basis-64">
          <h2 id="inventory-title" className="text-h2 font-semibold text-fg-strong">
            Vellmoor Signals: Rolling Device Inventory
          </h2>
          {inventory && <p className="mt-0.5 text-sm text-fg-muted">{inventoryLine(inventory)}</p>}
        </div>
        {inventory && (
          <dl className="flex shrink-0 gap-4">
            {inventoryCounters(inventory).map(([label, value]) => (
              <div key={label} className="flex flex-col-reverse text-center">
                <dt className="text-[10px] font-medium uppercase tracking-wide text-fg-subtle">{label}</dt>
                <dd className="text-lg font-semibold tabular-nums text-fg-strong">{value}</dd>
              </div>
            ))}
          </dl>
        )}
      </div>
      <div className="mt-4">
        {!inventory ? (
          <SkeletonLines lines={6} />
        ) : (
          <div className="grid grid-cols-1 gap-6 lg:grid-cols-[2fr_3fr]">
            <div className="min-w-0 space-y-5">
              {namespaceTiles(inventory).length > 0 ? (
                <ul className="grid grid-cols-2 gap-2 sm:grid-cols-3 lg:grid-cols-2">
                  {namespaceTiles(inventory).map((n) => (
                    <li key={n.namespace} className="rounded-lg border border-line bg-surface-subtle px-3 py-2">
                      <div className="flex items-center gap-1.5 text-xs text-fg-muted">
                        <NamespaceIcon namespace={n.namespace} className="h-3.5 w-3.5" />
                        <span className="truncate">{n.namespace}</span>
                      </div>
                      <div className="mt-1 text-lg font-semibold tabular-nums text-fg-strong">{n.devices}</div>
                    </li>
                  ))}
                </ul>
              ) : (
                <p className="rounded-lg border border-dashed border-line px-3 py-4 text-center text-sm text-fg-muted">
                  Inventory is waiting for the first collector run.
                </p>
              )}
              <RecentRuns runs={inventory.runs} />
            </div>
            <div className="min-w-0 space-y-5">
              <RecentDevices devices={inventory.devices} />
              <ObservationStream observations={inventory.observations} />
            </div>
          </div>
        )}
      </div>
    </section>
  );
}
