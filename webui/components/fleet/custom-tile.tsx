"use client";

import { Pencil, X } from "lucide-react";
import type { KeyboardEvent, MouseEvent } from "react";
import { Skeleton } from "@/components/ui/skeleton";
import { cn } from "@/lib/cn";
import { staleAge, type CustomTile } from "@/lib/custom-tiles";
import { useNow, useTileValue } from "@/lib/use-tile-value";
import { TileBox } from "./tile-box";

/** Where a static tile's click may lead: web pages only, never a script URL. */
export function openableUrl(path: string, origin: string = window.location.origin): string | null {
  try {
    const url = new URL(path, origin);
    return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
  } catch {
    return null;
  }
}

function TileButton({ label, title, onClick, children }: { label: string; title: string; onClick: () => void; children: React.ReactNode }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={title}
      onClick={(e: MouseEvent) => {
        e.stopPropagation();
        onClick();
      }}
      onKeyDown={(e) => e.stopPropagation()}
      className="inline-flex h-6 w-6 items-center justify-center rounded-md bg-surface text-fg-muted ring-1 ring-line hover:text-foreground focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-brand-500"
    >
      {children}
    </button>
  );
}

export interface CustomTileViewProps {
  tile: CustomTile;
  /** Absent on the dialog's preview. */
  onEdit?: () => void;
  onRemove?: () => void;
  className?: string;
}

export function CustomTileView({ tile, onEdit, onRemove, className }: CustomTileViewProps) {
  const state = useTileValue(tile);
  const now = useNow(state.stale);
  const link = tile.kind === "static" && tile.path ? openableUrl(tile.path) : null;
  const open = () => {
    if (link) window.open(link, "_blank", "noopener,noreferrer");
  };
  const shown = state.value === undefined || state.value === "" ? "—" : state.value;

  return (
    <TileBox
      data-custom-tile={tile.id}
      role={link ? "link" : undefined}
      tabIndex={link ? 0 : undefined}
      aria-label={link ? tile.name : undefined}
      onClick={link ? open : undefined}
      onKeyDown={
        link
          ? (e: KeyboardEvent) => {
              if (e.key === "Enter") open();
            }
          : undefined
      }
      className={cn(
        state.error && "border-amber-500/50 hover:border-amber-500/70",
        link && "cursor-pointer focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500",
        className,
      )}
    >
      <div className="truncate pr-12 text-xs font-medium uppercase tracking-wide text-fg-faint">{tile.name}</div>
      <div className="mt-1 flex min-w-0 items-baseline gap-1">
        {state.loading ? (
          <Skeleton className="h-6 w-16" />
        ) : (
          <>
            <span data-tile-value="" className="select-text truncate text-xl font-semibold text-fg-strong">
              {shown}
            </span>
            {tile.unit && shown !== "—" && <span className="shrink-0 text-xs text-fg-muted">{tile.unit}</span>}
          </>
        )}
      </div>
      <div className="mt-1 truncate text-[11px]">
        {state.error ? (
          <span title={state.error} className="text-amber-700 dark:text-amber-400">
            unreachable
            {state.stale && state.staleSince !== undefined && ` · last value ${staleAge(now - state.staleSince)}`}
          </span>
        ) : (
          <span className="text-fg-subtle">{tile.hint}</span>
        )}
      </div>
      {(onEdit || onRemove) && (
        <div className="absolute right-2 top-2 flex gap-1 opacity-0 transition-opacity focus-within:opacity-100 group-hover:opacity-100">
          {onEdit && (
            <TileButton label={`Edit ${tile.name}`} title="Edit tile" onClick={onEdit}>
              <Pencil className="h-3.5 w-3.5" aria-hidden="true" />
            </TileButton>
          )}
          {onRemove && (
            <TileButton label={`Remove ${tile.name}`} title="Remove tile" onClick={onRemove}>
              <X className="h-3.5 w-3.5" aria-hidden="true" />
            </TileButton>
          )}
        </div>
      )}
    </TileBox>
  );
}
