"use client";

import Link from "next/link";
import { memo } from "react";
import { FavoriteStar } from "@/components/ui/favorite-star";
import { SecurityCapsChips } from "@/components/vm/security-caps-chips";
import { VmBadge } from "@/components/vm/vm-badge";
import { cn } from "@/lib/cn";
import { rowMemory } from "@/lib/fleet";
import { useOnScreenTarget, type OnScreenStore } from "@/lib/on-screen";
import type { VmRecord } from "@/lib/vm";
import { isInfrastructureVm, vmDisplayName, vmHref, vmRowTint } from "@/lib/vm-rules";
import { StateDot } from "./state-dot";
import { stretchedLink } from "./tile-box";
import { PAINT_MARK } from "./paint-mark";
import { UsageMiniBars } from "./usage-mini-bars";

export const rowTooltip = (vm: VmRecord) => `${vmDisplayName(vm)} · ${vm.state ?? ""}${vm.ip ? ` · ${vm.ip}` : ""}`;

/** One record in the table view, memoised like the micro tiles. */
export const TableRow = memo(function TableRow({ vm, onScreen }: { vm: VmRecord; onScreen: OnScreenStore | null }) {
  const ref = useOnScreenTarget(onScreen, vm.name);
  const tint = vmRowTint(vm);
  return (
    <div
      ref={ref}
      role="listitem"
      data-vm={vm.name}
      style={{ background: tint.background, borderLeft: tint.borderLeft }}
      className="fleet-item-row [content-visibility:auto] [contain-intrinsic-size:auto_37px] group relative flex min-w-0 items-center gap-2 border-b border-line px-3 py-2 last:border-b-0"
    >
      <StateDot state={vm.state} />
      <VmBadge vm={vm} size={16} />
      <Link
        href={vmHref(vm)}
        {...PAINT_MARK}
        title={rowTooltip(vm)}
        className={cn("min-w-0 truncate text-sm text-foreground", isInfrastructureVm(vm) ? "font-bold" : "font-medium", stretchedLink)}
      >
        {vmDisplayName(vm)}
      </Link>
      <FavoriteStar id={`vm:${vm.name}`} className="relative z-10 shrink-0" />
      <span className="relative z-10 flex shrink-0 gap-1">
        <SecurityCapsChips vm={vm} compact />
      </span>
      <span className="ml-auto shrink-0 whitespace-nowrap font-mono text-xs text-fg-muted">
        {vm.vcpus ?? "-"} · {rowMemory(vm)}
      </span>
      {!vm.is_template && (
        <UsageMiniBars metrics={vm.metrics} track="bg-black/10 dark:bg-white/20" className="relative z-10 w-20 shrink-0" />
      )}
      {vm.is_template && <span aria-hidden="true" className="w-20 shrink-0" />}
    </div>
  );
});
