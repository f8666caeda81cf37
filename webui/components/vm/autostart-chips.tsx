import { Pin, ShieldAlert, type LucideIcon } from "lucide-react";
import { cn } from "@/lib/cn";
import type { VmRecord } from "@/lib/vm";

function RoundChip({ icon: Icon, name, tooltip, colours }: { icon: LucideIcon; name: string; tooltip: string; colours: string }) {
  return (
    <span
      role="img"
      aria-label={name}
      title={tooltip}
      className={cn("inline-flex h-5 w-5 items-center justify-center rounded-full ring-1 ring-inset", colours)}
    >
      <Icon className="h-3 w-3" aria-hidden="true" />
    </span>
  );
}

export function AutostartChips({ vm }: { vm: VmRecord }) {
  if (!vm.autostart && !vm.restart_on_crash) return null;
  return (
    <>
      {vm.autostart && (
        <RoundChip
          icon={Pin}
          name="autostart enabled"
          tooltip="Starts on host boot (autostart)"
          colours="bg-surface-mute text-fg-muted ring-line"
        />
      )}
      {vm.restart_on_crash && (
        <RoundChip
          icon={ShieldAlert}
          name="restart-on-crash enabled"
          tooltip="Restarts automatically on guest crash"
          colours="bg-warning-500/10 text-fg-warning ring-warning-500/20"
        />
      )}
    </>
  );
}
