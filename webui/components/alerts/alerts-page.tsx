"use client";

import { useState } from "react";
import { ExtensionBadge } from "@/components/frame/extension-badge";
import { PageHeading } from "@/components/ops/page-heading";
import { backendOffline, selectedDevice, statusDotColour, statusText, toggledSubscriptions } from "@/lib/alerts-rules";
import { request } from "@/lib/api";
import { cn } from "@/lib/cn";
import { ALERT_DEVICES_KEY, useAlertCatalog, useAlertDevices, useAlertsHealth } from "@/lib/swr/use-alerts";
import { useWrite } from "@/lib/swr/use-write";
import { AlertCatalog } from "./alert-catalog";
import { ConnectedMobiles } from "./connected-mobiles";

const DOT_CLASS = { red: "bg-red-500", amber: "bg-amber-500", emerald: "bg-emerald-500", grey: "bg-zinc-400" } as const;

export function AlertsPage() {
  const [clickedId, setClickedId] = useState<string | null>(null);
  const catalog = useAlertCatalog();
  const devices = useAlertDevices();
  const health = useAlertsHealth();
  const write = useWrite();
  const offline = backendOffline(catalog.data, devices.data, catalog.error !== undefined);
  const device = selectedDevice(devices.data?.devices, clickedId);

  const toggle = (alertId: string) => {
    if (!device) return;
    const alert_ids = toggledSubscriptions(device, alertId);
    void write({
      action: "Subscription change",
      call: () => request("POST", "/api/alerts/subscribe", { device_id: device.device_id, alert_ids }),
      revalidate: [ALERT_DEVICES_KEY],
    });
  };

  return (
    <div className="space-y-6">
      <PageHeading
        title={
          <span className="flex items-center gap-3">
            <ExtensionBadge ext="alerts" size={30} />
            Vellmoor Alerts
          </span>
        }
        description="Push notifications to your phone for fleet health, right-sizing, and security — over your own tailnet ntfy, never a third party."
        aside={
          <span className="inline-flex items-center gap-2 text-sm text-fg-muted" data-alerts-status="">
            <span aria-hidden="true" className={cn("h-2.5 w-2.5 rounded-full", DOT_CLASS[statusDotColour(health?.dot)])} />
            {statusText(health, offline)}
          </span>
        }
      />
      {offline && (
        <p role="status" className="rounded-xl border border-amber-500/40 bg-amber-500/10 px-4 py-3 text-sm text-fg-warning">
          The Vellmoor Alerts backend is not reachable yet. Devices and the catalog will appear once it is running on the tailnet.
        </p>
      )}
      <ConnectedMobiles devices={devices.data?.devices} offline={offline} selectedId={device?.device_id} onSelect={setClickedId} />
      <AlertCatalog catalog={catalog.data?.catalog} offline={offline} device={device} onToggle={toggle} />
      <p className="text-xs text-fg-muted">
        Alerts publish to your self-hosted ntfy server on the tailnet (topics under <code className="font-mono">vellmoor-alerts</code>).
        Your phone must be on the tailnet to receive them.
      </p>
    </div>
  );
}
