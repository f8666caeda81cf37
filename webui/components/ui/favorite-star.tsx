"use client";

import { Star } from "lucide-react";
import type { MouseEvent } from "react";
import { cn } from "@/lib/cn";
import { useFavorites } from "@/lib/favorites";

export function FavoriteStar({ id, className }: { id: string; className?: string }) {
  const { favorites, toggle, full } = useFavorites();
  const pinned = favorites.includes(id);
  const blocked = !pinned && full;
  const label = blocked ? "Favorites full — unpin one first" : pinned ? "Unpin from favorites" : "Pin to favorites";

  const onClick = (e: MouseEvent) => {
    // The star sits inside card links; pinning must not open the VM.
    e.preventDefault();
    e.stopPropagation();
    if (!blocked) toggle(id);
  };

  return (
    <button
      type="button"
      data-vellmoor-no-drag=""
      title={label}
      aria-label={label}
      aria-pressed={pinned}
      onClick={onClick}
      className={cn(
        "inline-flex h-5 w-5 items-center justify-center rounded transition-opacity focus-visible:opacity-100",
        pinned
          ? "text-amber-500"
          : "text-fg-faint opacity-0 group-hover:opacity-100 hover:text-amber-500",
        blocked && "cursor-not-allowed",
        className,
      )}
    >
      <Star className="h-4 w-4" fill={pinned ? "currentColor" : "none"} aria-hidden="true" />
    </button>
  );
}
