"use client";

import Link from "next/link";
import { Plus, ShieldAlert, ShieldCheck, X } from "lucide-react";
import type { ReactNode } from "react";
import { api } from "@/lib/api";
import { cn } from "@/lib/cn";
import { SECURITY_VM, securityPaths } from "@/lib/security";
import { AUDIO_MODES, audioMode, isArmed } from "@/lib/security-rules";
import { useSecurityCalib } from "@/lib/swr/use-security-calib";
import { useWrite } from "@/lib/swr/use-write";

export const toggleClass =
  "inline-flex h-9 items-center gap-1.5 rounded-md border px-3 text-sm font-medium transition-colors focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500";

/** The add-camera toggle; the page holds whether the form is open. */
export function AddCameraToggle({ open, onToggle }: { open: boolean; onToggle: () => void }) {
  const Icon = open ? X : Plus;
  return (
    <button type="button" aria-expanded={open} onClick={onToggle} className={cn(toggleClass, "border-line bg-surface text-fg-default hover:bg-surface-mute")}>
      <Icon className="h-4 w-4 shrink-0" aria-hidden="true" />
      {open ? "Cancel add" : "Add camera"}
    </button>
  );
}

export function SecurityHeader({ addToggle }: { addToggle: ReactNode }) {
  const { calib } = useSecurityCalib("page");
  const write = useWrite();
  const armed = isArmed(calib);
  // Failures are not reported: the next poll shows the real state.
  const send = (command: string) => write({ action: "Security", call: () => api.securityCommand(command), revalidate: [securityPaths.calib], onFailure: "quiet" });
  const ArmIcon = armed ? ShieldCheck : ShieldAlert;

  return (
    <div className="flex flex-wrap items-start justify-between gap-3">
      <div className="min-w-0 flex-1 basis-72">
        <h1 className="text-h1 font-semibold text-fg-strong">Vellmoor Security</h1>
        <p className="mt-0.5 text-sm text-fg-muted">
          Always-on door camera with an owner face gate; motion and audio events stream off-site, watched by a cloud dead-man&apos;s switch.
        </p>
      </div>
      <div className="flex flex-wrap items-center gap-2">
        <button
          type="button"
          aria-pressed={armed}
          onClick={() => void send(`arm?on=${armed ? 0 : 1}`)}
          className={cn(
            toggleClass,
            armed
              ? "border-emerald-500/40 bg-emerald-500/10 text-emerald-800 hover:bg-emerald-500/20 dark:text-emerald-300"
              : "border-line bg-surface-mute text-fg-default hover:bg-surface-subtle",
          )}
        >
          <ArmIcon className="h-4 w-4 shrink-0" aria-hidden="true" />
          {armed ? "Armed" : "Disarmed"}
        </button>
        <select
          title="Audio capture mode (applies to VM speech-to-text)"
          aria-label="Audio capture mode (applies to VM speech-to-text)"
          value={audioMode(calib)}
          onChange={(e) => void send(`config?audio_mode=${e.target.value}`)}
          className="h-9 rounded-md border border-line bg-surface px-2 text-sm text-fg-default focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
        >
          {!AUDIO_MODES.some((m) => m.value === audioMode(calib)) && <option value={audioMode(calib)}>{audioMode(calib)}</option>}
          {AUDIO_MODES.map((m) => (
            <option key={m.value} value={m.value}>
              {m.label}
            </option>
          ))}
        </select>
        {addToggle}
        <Link
          href={`/vm?name=${encodeURIComponent(SECURITY_VM)}`}
          className="inline-flex h-9 items-center rounded-md px-2 text-sm font-medium text-fg-brand underline-offset-2 hover:underline focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
        >
          VM details
        </Link>
      </div>
    </div>
  );
}
