"use client";

import { Bell, RadioTower } from "lucide-react";
import { SkeletonLines } from "@/components/ui/skeleton";
import { catalogGroups, type AlertDefinition, type AlertDevice } from "@/lib/alerts-rules";
import { AlertRow } from "./alert-row";

/** The "Alert catalog" section, grouped by category, with the selected phone's subscriptions. */
export function AlertCatalog({
  catalog,
  offline,
  device,
  onToggle,
}: {
  catalog: AlertDefinition[] | undefined;
  offline: boolean;
  device: AlertDevice | undefined;
  onToggle: (alertId: string) => void;
}) {
  let body;
  if (catalog === undefined && !offline) body = <SkeletonLines lines={5} />;
  else if (!catalog || catalog.length === 0) body = <p className="text-sm text-fg-muted">No alerts in the catalog yet.</p>;
  else
    body = (
      <div className="space-y-4">
        {catalogGroups(catalog).map((group) => (
          <div key={group.category} data-category={group.category}>
            <h3 className="flex items-center gap-1.5 text-[11px] font-semibold uppercase tracking-wide text-fg-faint">
              <RadioTower className="h-3.5 w-3.5" aria-hidden="true" />
              {group.category}
            </h3>
            <ul className="divide-y divide-line">
              {group.alerts.map((a) => (
                <AlertRow
                  key={a.id}
                  alert={a}
                  subscribed={device?.subscriptions.includes(a.id) ?? false}
                  disabled={!device}
                  onToggle={() => onToggle(a.id)}
                />
              ))}
            </ul>
          </div>
        ))}
      </div>
    );
  return (
    <section aria-labelledby="alerts-catalog" className="space-y-3 rounded-xl border border-line bg-surface p-4">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <h2 id="alerts-catalog" className="flex items-center gap-2 text-sm font-semibold text-fg-strong">
          <Bell className="h-4 w-4" aria-hidden="true" />
          Alert catalog
        </h2>
        {device ? (
          <p className="text-xs text-fg-muted">
            Subscriptions for <span className="font-medium text-fg-strong">{device.name ?? device.device_id}</span>
          </p>
        ) : (
          <p className="text-xs text-fg-faint">Register a phone to subscribe</p>
        )}
      </div>
      {body}
    </section>
  );
}
