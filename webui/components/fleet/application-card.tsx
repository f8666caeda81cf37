"use client";

import { Box } from "lucide-react";
import { memo } from "react";
import { FavoriteStar } from "@/components/ui/favorite-star";
import { VmCard } from "@/components/vm/vm-card";
import { containerFavoriteId } from "@/lib/favorite-ids";
import { useContainers } from "@/lib/swr/use-containers";
import type { VmRecord } from "@/lib/vm";
import { ContainerStatePill, RuntimePill } from "./container-pills";

/** A running application's card in the cards view, with its containers listed under it. */
export const ApplicationCard = memo(function ApplicationCard({ vm, onChange }: { vm: VmRecord; onChange: () => void }) {
  const { data } = useContainers(vm.name);
  const containers = data && data.count > 0 ? data.containers : [];
  return (
    <div className="space-y-2">
      <VmCard vm={vm} onChange={onChange} />
      {containers.length > 0 && (
        <ul aria-label={`Containers in ${vm.name}`} className="ml-4 space-y-1 border-l-2 border-[rgba(30,64,175,0.35)] pl-3">
          {containers.map((c) => (
            <li key={c.name} data-container={`${vm.name}/${c.name}`} className="group flex min-w-0 flex-wrap items-center gap-2 py-0.5 text-sm">
              <Box className="h-4 w-4 shrink-0 text-fg-subtle" aria-hidden="true" />
              <span className="min-w-0 truncate font-medium text-fg-default">{c.name}</span>
              <ContainerStatePill c={c} />
              <RuntimePill runtime={c.runtime} />
              <FavoriteStar id={containerFavoriteId(vm.name, c.name)} />
              {c.image && (
                <span title={c.image} className="ml-auto min-w-0 max-w-full truncate font-mono text-[11px] text-fg-muted">
                  {c.image}
                </span>
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
});
