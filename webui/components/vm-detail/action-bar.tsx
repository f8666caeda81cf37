"use client";

import { Camera, CirclePlay, Pause, Play, Power, RotateCw, type LucideIcon } from "lucide-react";
import { Button } from "@/components/ui/button";
import { api } from "@/lib/api";
import { vmKey } from "@/lib/swr/use-vm";
import { VMS_KEY } from "@/lib/swr/use-vms";
import { useWrite } from "@/lib/swr/use-write";
import { toast } from "@/lib/toast";
import type { VmRecord } from "@/lib/vm";
import { confirmText, powerButtonsFor, type PowerButton } from "@/lib/vm-detail";

const icons: Record<PowerButton["label"], LucideIcon> = {
  Reboot: RotateCw,
  Pause: Pause,
  Shutdown: Power,
  Resume: CirclePlay,
  Start: Play,
};

/** The power buttons for the VM's state, with their confirmations and toasts. */
export function ActionBar({ vm }: { vm: VmRecord }) {
  const write = useWrite();

  const run = async (button: PowerButton) => {
    if (button.confirm && !window.confirm(confirmText(button, vm.name))) return;
    const result = await write({
      action: button.label,
      call: () => api[button.method](vm.name),
      revalidate: [vmKey(vm.name), VMS_KEY],
      // Resume and Start say nothing: the next refresh shows the real state.
      onFailure: button.confirm ? "toast" : "quiet",
    });
    if (result.ok && button.confirm) toast.info(`${vm.name}: ${button.confirm.message}`);
  };

  return (
    <div className="flex flex-wrap items-center gap-2">
      {powerButtonsFor(vm.state).map((b) => (
        <Button
          key={b.label}
          size="sm"
          variant={b.primary ? "primary" : "secondary"}
          icon={icons[b.label]}
          onAsyncClick={() => run(b)}
        >
          {b.label}
        </Button>
      ))}
      <span className="hidden items-center gap-1.5 text-xs text-fg-subtle md:inline-flex">
        <span aria-hidden="true">·</span>
        <Camera className="h-3.5 w-3.5" aria-hidden="true" />
        Snapshot below
      </span>
    </div>
  );
}
