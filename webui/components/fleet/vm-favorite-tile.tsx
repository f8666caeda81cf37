import Link from "next/link";
import { memo } from "react";
import { FavoriteStar } from "@/components/ui/favorite-star";
import { Skeleton } from "@/components/ui/skeleton";
import { cn } from "@/lib/cn";
import type { VmRecord } from "@/lib/vm";
import { vmDisplayName, vmHref } from "@/lib/vm-rules";
import { StateDot } from "./state-dot";
import { stretchedLink, TileBox } from "./tile-box";

const size = (vm: VmRecord) => {
  const gib = vm.max_mem_mb !== undefined && vm.max_mem_mb > 0 ? `${Math.round(vm.max_mem_mb / 1024)} GiB` : "—";
  return `${vm.vcpus ?? "—"} vCPU · ${gib}`;
};

/** A pinned VM; `fleet` is undefined until the fleet list has arrived. */
export const VmFavoriteTile = memo(function VmFavoriteTile({ id, name, vm, fleetKnown }: { id: string; name: string; vm?: VmRecord; fleetKnown: boolean }) {
  const star = <FavoriteStar id={id} className="absolute right-2 top-2 z-10" />;
  if (!vm) {
    return (
      <TileBox data-favorite={id} className={cn(fleetKnown && "opacity-60")}>
        <div className="flex min-w-0 items-center gap-2 pr-5">
          <StateDot />
          <span className="truncate text-xs font-semibold text-fg-default">{name}</span>
        </div>
        {fleetKnown ? <div className="mt-1 text-[11px] text-fg-muted">not in fleet</div> : <Skeleton className="mt-2 h-3 w-2/3" />}
        {star}
      </TileBox>
    );
  }
  const display = vmDisplayName(vm);
  return (
    <TileBox data-favorite={id}>
      <div className="flex min-w-0 items-center gap-2 pr-5">
        <StateDot state={vm.state} />
        <Link href={vmHref(vm)} title={`${display} · ${vm.state ?? ""}`} className={cn("truncate text-xs font-semibold text-fg-strong", stretchedLink)}>
          {display}
        </Link>
      </div>
      <div className="mt-1 text-[11px] text-fg-muted">{size(vm)}</div>
      <div className="mt-0.5 text-[11px] text-fg-subtle">{vm.state ?? "—"}</div>
      {star}
    </TileBox>
  );
});
