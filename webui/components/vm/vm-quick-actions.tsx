"use client";

import { ChevronRight, CirclePlay, Pause, Play, Power, RotateCw, type LucideIcon } from "lucide-react";
import Link from "next/link";
import { IconButton } from "@/components/ui/icon-button";
import { api } from "@/lib/api";
import { vmKey } from "@/lib/swr/use-vm";
import { VMS_KEY } from "@/lib/swr/use-vms";
import { useWrite } from "@/lib/swr/use-write";
import { toast } from "@/lib/toast";
import type { VmRecord, VmState } from "@/lib/vm";

type Method = "reboot" | "pause" | "shutdown" | "resume" | "start";

interface QuickAction {
  label: string;
  icon: LucideIcon;
  method: Method;
  /** Asked first, and reported in toasts. */
  confirm?: { verb: string; detail: string; message: string };
}

const REBOOT: QuickAction = {
  label: "Reboot",
  icon: RotateCw,
  method: "reboot",
  confirm: { verb: "Reboot", detail: "Guest will restart immediately.", message: "reboot signal sent." },
};
const PAUSE: QuickAction = {
  label: "Pause",
  icon: Pause,
  method: "pause",
  confirm: { verb: "Pause", detail: "Freezes vCPUs and IO. Resume to continue.", message: "paused." },
};
const SHUTDOWN: QuickAction = {
  label: "Shutdown",
  icon: Power,
  method: "shutdown",
  confirm: {
    verb: "Shut down",
    detail: "Sends ACPI; guest may take up to ~60 s.",
    message: "shutting down — guest may take up to a minute to ACK.",
  },
};
const RESUME: QuickAction = { label: "Resume", icon: CirclePlay, method: "resume" };
const START: QuickAction = { label: "Start", icon: Play, method: "start" };

export function quickActionsFor(state: VmState | undefined): QuickAction[] {
  if (state === "running") return [REBOOT, PAUSE, SHUTDOWN];
  if (state === "paused" || state === "suspended") return [RESUME, SHUTDOWN];
  return [START];
}

export function VmQuickActions({ vm, onChange }: { vm: VmRecord; onChange?: () => void }) {
  const write = useWrite();

  const run = async (action: QuickAction): Promise<void> => {
    const c = action.confirm;
    if (c && !window.confirm(`${c.verb} "${vm.name}"?\n\n${c.detail}`)) return;
    const result = await write({
      action: c?.verb ?? action.label,
      call: () => api[action.method](vm.name),
      revalidate: [VMS_KEY, vmKey(vm.name)],
      // Start and resume report nothing; the next poll shows the real state.
      onFailure: c ? "toast" : "quiet",
    });
    if (!result.ok) return;
    if (c) toast.info(`${vm.name}: ${c.message}`);
    onChange?.();
  };

  return (
    <div className="flex items-center justify-end gap-0.5" data-vellmoor-no-drag="">
      {quickActionsFor(vm.state).map((action) => (
        <IconButton key={action.label} icon={action.icon} label={action.label} onClick={() => run(action)} />
      ))}
      <Link
        href={`/vm?name=${encodeURIComponent(vm.name)}`}
        aria-label={`Open ${vm.name} details`}
        title={`Open ${vm.name}`}
        className="inline-flex h-8 w-8 items-center justify-center rounded-md text-fg-muted hover:bg-surface-mute hover:text-foreground"
      >
        <ChevronRight className="h-4 w-4" aria-hidden="true" />
      </Link>
    </div>
  );
}
