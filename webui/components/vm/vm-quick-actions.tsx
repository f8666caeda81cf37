"use client";

import { ChevronRight, CirclePlay, Pause, Play, Power, RotateCw, type LucideIcon } from "lucide-react";
import Link from "next/link";
import { IconButton } from "@/components/ui/icon-button";
import { api } from "@/lib/api";
import { toast } from "@/lib/toast";
import type { VmRecord } from "@/lib/vm";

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

export function quickActionsFor(state: string | undefined): QuickAction[] {
  if (state === "running") return [REBOOT, PAUSE, SHUTDOWN];
  if (state === "paused" || state === "suspended") return [RESUME, SHUTDOWN];
  return [START];
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

async function run(vm: VmRecord, action: QuickAction, onChange?: () => void): Promise<void> {
  const c = action.confirm;
  if (!c) {
    // Start and resume report nothing; the next poll shows the real state.
    await api[action.method](vm.name);
    onChange?.();
    return;
  }
  if (!window.confirm(`${c.verb} "${vm.name}"?\n\n${c.detail}`)) return;
  try {
    await api[action.method](vm.name);
  } catch (e) {
    toast.error(`${c.verb} failed: ${errorText(e)}`);
    return;
  }
  toast.info(`${vm.name}: ${c.message}`);
  onChange?.();
}

export function VmQuickActions({ vm, onChange }: { vm: VmRecord; onChange?: () => void }) {
  return (
    <div className="flex items-center justify-end gap-0.5" data-vellmoor-no-drag="">
      {quickActionsFor(vm.state).map((action) => (
        <IconButton key={action.label} icon={action.icon} label={action.label} onClick={() => run(vm, action, onChange)} />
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
