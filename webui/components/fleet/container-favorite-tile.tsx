"use client";

import Link from "next/link";
import { FavoriteStar } from "@/components/ui/favorite-star";
import { cn } from "@/lib/cn";
import { isContainerUp } from "@/lib/fleet-answers";
import { useContainers } from "@/lib/swr/use-containers";
import { StateDot } from "./state-dot";
import { stretchedLink, TileBox } from "./tile-box";

/** A pinned container: read from its host's container list; without a host it reads nothing. */
export function ContainerFavoriteTile({ id, host, container }: { id: string; host: string | null; container: string }) {
  const { data } = useContainers(host);
  const found = data?.containers.find((c) => c.name === container);
  const dotState = found ? (isContainerUp(found) ? "running" : "shut-off") : undefined;
  const name = host ? (
    <Link
      href={`/vm?name=${encodeURIComponent(host)}`}
      title={`${container} · container on ${host}`}
      className={cn("truncate text-xs font-semibold text-fg-strong", stretchedLink)}
    >
      {container}
    </Link>
  ) : (
    <span className="truncate text-xs font-semibold text-fg-default">{container}</span>
  );
  return (
    <TileBox data-favorite={id}>
      <div className="flex min-w-0 items-center gap-2 pr-5">
        <StateDot state={dotState} />
        {name}
      </div>
      {found?.runtime && <div className="mt-1 text-[10px] font-medium uppercase tracking-wide text-fg-subtle">{found.runtime}</div>}
      <div className="mt-0.5 text-[11px] text-fg-muted">{found ? (found.state ?? "—") : "container"}</div>
      {host && <div className="mt-0.5 truncate font-mono text-[10px] text-fg-subtle">{host}</div>}
      <FavoriteStar id={id} className="absolute right-2 top-2 z-10" />
    </TileBox>
  );
}
