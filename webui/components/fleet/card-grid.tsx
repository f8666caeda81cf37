"use client";

import { memo } from "react";
import { VmCard } from "@/components/vm/vm-card";
import { useOnScreenTarget, type OnScreenStore } from "@/lib/on-screen";
import type { VmRecord } from "@/lib/vm";
import { ApplicationCard } from "./application-card";
import { fleetKey } from "./fleet-key";

const CardItem = memo(function CardItem({
  vm,
  onChange,
  onScreen,
  withContainers,
}: {
  vm: VmRecord;
  onChange: () => void;
  onScreen: OnScreenStore | null;
  withContainers: boolean;
}) {
  const ref = useOnScreenTarget(onScreen, vm.name);
  return (
    <div ref={ref} role="listitem" className="fleet-item-card min-w-0 [content-visibility:auto] [contain-intrinsic-size:auto_230px] [overflow-clip-margin:12px]">
      {withContainers ? <ApplicationCard vm={vm} onChange={onChange} /> : <VmCard vm={vm} onChange={onChange} />}
    </div>
  );
});

/** VM cards in 1, 2 (sm) or 3 (lg) columns; running applications in one column with their containers. */
export function CardGrid({
  vms,
  onChange,
  onScreen,
  applications = false,
}: {
  vms: readonly VmRecord[];
  onChange: () => void;
  onScreen: OnScreenStore | null;
  applications?: boolean;
}) {
  return (
    <div role="list" className={applications ? "space-y-3" : "grid grid-cols-1 gap-3 sm:grid-cols-2 lg:grid-cols-3"}>
      {vms.map((vm) => (
        <CardItem key={fleetKey(vm)} vm={vm} onChange={onChange} onScreen={onScreen} withContainers={applications} />
      ))}
    </div>
  );
}
