"use client";

import { Pin, ShieldAlert, type LucideIcon } from "lucide-react";
import { useId, useState } from "react";
import { Switch } from "@/components/ui/switch";
import { api, type BootPolicy as PolicyChange } from "@/lib/api";
import { cn } from "@/lib/cn";
import { vmKey } from "@/lib/swr/use-vm";
import { VMS_KEY } from "@/lib/swr/use-vms";
import { useWrite } from "@/lib/swr/use-write";
import type { VmRecord } from "@/lib/vm";

type Field = "autostart" | "restart_on_crash";

const ROWS: { field: Field; label: string; icon: LucideIcon; iconClass: string }[] = [
  { field: "autostart", label: "Auto-start with host", icon: Pin, iconClass: "text-fg-muted" },
  { field: "restart_on_crash", label: "Restart on crash", icon: ShieldAlert, iconClass: "text-fg-brand" },
];

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** The "Boot policy" card's body: auto-start and crash-restart, each its own switch. */
export function BootPolicy({ vm }: { vm: VmRecord }) {
  const [busy, setBusy] = useState<Field | null>(null);
  const [error, setError] = useState<string | null>(null);
  const write = useWrite();
  const id = useId();

  const flip = async (field: Field, next: boolean) => {
    setError(null);
    setBusy(field);
    const change = (field === "autostart" ? { autostart: next } : { restart_on_crash: next }) as PolicyChange;
    const result = await write({
      action: "Boot policy",
      call: () => api.setPolicy(vm.name, change),
      revalidate: [vmKey(vm.name), VMS_KEY],
      onFailure: "quiet",
    });
    setBusy(null);
    if (!result.ok) setError(messageOf(result.error));
  };

  return (
    <div className="space-y-3">
      {ROWS.map(({ field, label, icon: Icon, iconClass }) => (
        <div key={field} className="flex items-center justify-between gap-3">
          <span id={`${id}-${field}`} className="flex min-w-0 items-center gap-2 text-sm text-fg-default">
            <Icon className={cn("h-4 w-4 shrink-0", iconClass)} aria-hidden="true" />
            {label}
          </span>
          <Switch
            checked={Boolean(vm[field])}
            disabled={busy === field}
            labelledBy={`${id}-${field}`}
            onChange={(next) => void flip(field, next)}
          />
        </div>
      ))}
      {error && (
        <p role="alert" className="text-xs text-fg-error select-text">
          {error}
        </p>
      )}
    </div>
  );
}
