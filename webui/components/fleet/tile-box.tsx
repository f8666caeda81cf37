import type { ReactNode } from "react";
import { cn } from "@/lib/cn";

/** The frame of every favourites tile: pinned VMs and containers, and custom tiles. */
export function TileBox({ className, children, ...rest }: { className?: string; children: ReactNode } & React.HTMLAttributes<HTMLDivElement>) {
  return (
    <div
      {...rest}
      className={cn(
        "tile-in group relative min-h-[86px] min-w-0 rounded-lg border border-line bg-surface p-4 transition-[border-color,box-shadow] hover:border-fg-faint hover:shadow-sm",
        className,
      )}
    >
      {children}
    </div>
  );
}

/**
 * Makes a link's click area the whole of its positioned ancestor, so a tile
 * can be one link and still hold a button (the star) beside it.
 */
export const stretchedLink =
  "outline-none after:absolute after:inset-0 after:rounded-[inherit] after:content-[''] focus-visible:after:outline-2 focus-visible:after:-outline-offset-2 focus-visible:after:outline-brand-500";
