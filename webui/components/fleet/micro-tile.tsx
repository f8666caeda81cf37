"use client";

import Link from "next/link";
import { memo } from "react";
import { FaIcon } from "@/components/ui/fa-icon";
import { FavoriteStar } from "@/components/ui/favorite-star";
import { VmBadge } from "@/components/vm/vm-badge";
import { cn } from "@/lib/cn";
import { microMemory } from "@/lib/fleet";
import type { OnScreenStore } from "@/lib/on-screen";
import { useOnScreenTarget } from "@/lib/on-screen";
import type { VmRecord } from "@/lib/vm";
import { detectOs, isInfrastructureVm, vmCardTint, vmDisplayName, vmHref } from "@/lib/vm-rules";
import { StateDot } from "./state-dot";
import { stretchedLink } from "./tile-box";
import { PAINT_MARK } from "./paint-mark";
import { UsageMiniBars } from "./usage-mini-bars";
import { tintStyle } from "./vm-tint-style";

export const microTooltip = (vm: VmRecord) =>
  `${vmDisplayName(vm)} · ${vm.state ?? ""}${vm.title !== undefined && vm.title !== "" ? ` (${vm.name})` : ""}`;

/** One record in the micro view. Memoised: after a refresh only the records that changed draw again. */
export const MicroTile = memo(function MicroTile({ vm, onScreen }: { vm: VmRecord; onScreen: OnScreenStore | null }) {
  const ref = useOnScreenTarget(onScreen, vm.name);
  const tint = vmCardTint(vm);
  const os = detectOs(vm);
  const o = vm.ownership ?? {};
  return (
    <div
      ref={ref}
      data-vm={vm.name}
      style={tintStyle(tint)}
      className={cn("vm-tint fleet-item-micro group relative min-w-0 rounded-lg p-2", tint.inverted && "vm-tint-inverted")}
    >
      <div className="flex min-w-0 items-center gap-1.5">
        <StateDot state={vm.state} />
        <VmBadge vm={vm} size={15} />
        <Link
          href={vmHref(vm)}
          {...PAINT_MARK}
          title={microTooltip(vm)}
          className={cn("min-w-0 flex-1 truncate text-xs text-foreground", isInfrastructureVm(vm) ? "font-bold" : "font-semibold", stretchedLink)}
        >
          {vmDisplayName(vm)}
        </Link>
        <FavoriteStar id={`vm:${vm.name}`} className="relative z-10" />
      </div>
      <div className="mt-1 flex items-end justify-between gap-2">
        <div className="min-w-0">
          <div className="truncate text-[11px] text-fg-muted">
            {vm.vcpus ?? "-"} vCPU · {microMemory(vm)}
          </div>
          <div title={`${o.merge_rule ?? ""} ${o.smoke_rule ?? ""}`} className="relative z-10 w-fit max-w-full truncate text-[9px] uppercase tracking-wide text-fg-muted">
            P {o.prod_label ?? ""} / S {o.staging_label ?? ""}
          </div>
        </div>
        <span title={os.version ? `${os.brand} ${os.version}` : os.brand} className="relative z-10 shrink-0">
          <FaIcon icon={os.icon} size={14} style={{ color: os.colour }} />
        </span>
      </div>
      <UsageMiniBars metrics={vm.metrics} track="bg-surface-mute" className="relative z-10 mt-1.5" />
    </div>
  );
});
