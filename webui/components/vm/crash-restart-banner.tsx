"use client";

import { TriangleAlert, X } from "lucide-react";
import { useState } from "react";
import { api } from "@/lib/api";
import { vmKey } from "@/lib/swr/use-vm";
import { VMS_KEY } from "@/lib/swr/use-vms";
import { useWrite } from "@/lib/swr/use-write";
import type { VmRecord } from "@/lib/vm";
import { crashRestartAge, nowSeconds } from "@/lib/vm-widgets";

export function CrashRestartBanner({ vm, onChange }: { vm: VmRecord; onChange?: () => void }) {
  const [busy, setBusy] = useState(false);
  const write = useWrite();
  const at = vm.last_crash_restart_at;
  if (at === null || at === undefined) return null;

  const dismiss = async () => {
    setBusy(true);
    // A failure says nothing: the banner stays until the record drops the time.
    const result = await write({
      action: "Dismiss",
      call: () => api.ackCrashRestart(vm.name),
      revalidate: [VMS_KEY, vmKey(vm.name)],
      onFailure: "quiet",
    });
    if (result.ok) onChange?.();
    setBusy(false);
  };

  return (
    <div className="flex items-center gap-2 border-y border-warning-500/20 bg-warning-500/10 px-4 py-1.5 text-xs text-fg-warning">
      <TriangleAlert className="h-3.5 w-3.5 shrink-0" aria-hidden="true" />
      <span className="min-w-0 flex-1">Auto-restarted after a guest crash {crashRestartAge(at, nowSeconds())}.</span>
      <button
        type="button"
        aria-label="Dismiss crash-restart warning"
        disabled={busy}
        onClick={(e) => {
          e.preventDefault();
          e.stopPropagation();
          void dismiss();
        }}
        className="inline-flex h-5 w-5 items-center justify-center rounded hover:bg-warning-500/20 disabled:opacity-50"
      >
        <X className="h-3 w-3" aria-hidden="true" />
      </button>
    </div>
  );
}
