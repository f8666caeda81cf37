import { Pin, ShieldAlert } from "lucide-react";
import type { VmRecord } from "@/lib/vm";

export function AutostartChips({ vm }: { vm: VmRecord }) {
  if (!vm.autostart && !vm.restart_on_crash) return null;
  return (
    <>
      {vm.autostart && (
        <span
          role="img"
          aria-label="autostart enabled"
          title="Starts on host boot (autostart)"
          className="inline-flex h-5 w-5 items-center justify-center rounded-full bg-surface-mute text-fg-muted ring-1 ring-inset ring-line"
        >
          <Pin className="h-3 w-3" aria-hidden="true" />
        </span>
      )}
      {vm.restart_on_crash && (
        <span
          role="img"
          aria-label="restart-on-crash enabled"
          title="Restarts automatically on guest crash"
          className="inline-flex h-5 w-5 items-center justify-center rounded-full bg-warning-500/10 text-fg-warning ring-1 ring-inset ring-warning-500/20"
        >
          <ShieldAlert className="h-3 w-3" aria-hidden="true" />
        </span>
      )}
    </>
  );
}
