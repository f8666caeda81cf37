"use client";

import { Smartphone } from "lucide-react";
import { SkeletonLines } from "@/components/ui/skeleton";
import type { AlertDevice } from "@/lib/alerts-rules";
import { DeviceButton } from "./device-button";

/** The "Connected mobiles" section: a placeholder until the list arrives, the empty text, or the phones. */
export function ConnectedMobiles({
  devices,
  offline,
  selectedId,
  onSelect,
}: {
  devices: AlertDevice[] | undefined;
  offline: boolean;
  selectedId: string | undefined;
  onSelect: (id: string) => void;
}) {
  let body;
  if (devices === undefined && !offline) body = <SkeletonLines lines={3} />;
  else if (!devices || devices.length === 0)
    body = (
      <p className="text-sm text-fg-muted">
        No phones registered. Install the Vellmoor mobile app, sign in over the tailnet, and it registers automatically.
      </p>
    );
  else
    body = (
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-2 lg:grid-cols-3">
        {devices.map((d) => (
          <DeviceButton key={d.device_id} device={d} selected={d.device_id === selectedId} onSelect={() => onSelect(d.device_id)} />
        ))}
      </div>
    );
  return (
    <section aria-labelledby="alerts-mobiles" className="space-y-3 rounded-xl border border-line bg-surface p-4">
      <h2 id="alerts-mobiles" className="flex items-center gap-2 text-sm font-semibold text-fg-strong">
        <Smartphone className="h-4 w-4" aria-hidden="true" />
        Connected mobiles ({devices?.length ?? 0})
      </h2>
      {body}
    </section>
  );
}
