"use client";

import { Plus, Star } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { readCustomTiles, saveCustomTiles, putTile, type CustomTile } from "@/lib/custom-tiles";
import { parseFavoriteId } from "@/lib/favorite-ids";
import { useFavorites } from "@/lib/favorites";
import type { VmRecord } from "@/lib/vm";
import { ContainerFavoriteTile } from "./container-favorite-tile";
import { CustomTileView } from "./custom-tile";
import { TileDialog } from "./tile-dialog";
import { VmFavoriteTile } from "./vm-favorite-tile";

type DialogState = { open: false } | { open: true; tile?: CustomTile };

/** Pinned VMs and containers, then the operator's own metric tiles. */
export function FavoritesSection({ fleet }: { fleet?: readonly VmRecord[] }) {
  const { favorites, hydrated } = useFavorites();
  const [tiles, setTiles] = useState<CustomTile[] | null>(null);
  const [dialog, setDialog] = useState<DialogState>({ open: false });

  useEffect(() => setTiles(readCustomTiles()), []);

  const byName = useMemo(() => new Map((fleet ?? []).map((vm) => [vm.name, vm])), [fleet]);

  const store = useCallback((next: CustomTile[]) => {
    setTiles(next);
    saveCustomTiles(next);
  }, []);

  // Nothing until both stores were read, so the empty placeholder never flashes.
  if (!hydrated || tiles === null) return null;

  const remove = (tile: CustomTile) => {
    if (!window.confirm(`Remove the "${tile.name}" tile?`)) return;
    store(tiles.filter((t) => t.id !== tile.id));
  };

  return (
    <section aria-labelledby="favorites-heading">
      <div className="mb-2 flex items-center justify-between">
        <h2 id="favorites-heading" className="text-[10px] font-medium uppercase tracking-wide text-fg-faint">
          Favorites
        </h2>
        <button
          type="button"
          aria-label="Add metric tile"
          title="Add metric tile"
          onClick={() => setDialog({ open: true })}
          className="inline-flex h-6 w-6 items-center justify-center rounded-md text-fg-muted hover:bg-surface-mute hover:text-foreground focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
        >
          <Plus className="h-4 w-4" aria-hidden="true" />
        </button>
      </div>
      <div className="grid grid-cols-[repeat(auto-fill,minmax(150px,1fr))] gap-2">
        {favorites.length === 0 && (
          <div className="tile-in flex min-h-[86px] items-center rounded-lg border border-dashed border-line p-4 text-xs text-fg-muted">
            <span>
              Favorites — tap the <Star className="inline h-3.5 w-3.5 align-[-2px]" aria-label="star" /> on any machine below
            </span>
          </div>
        )}
        {favorites.map((id) => {
          const target = parseFavoriteId(id);
          if (target.kind === "vm") return <VmFavoriteTile key={id} id={id} name={target.name} vm={byName.get(target.name)} fleetKnown={fleet !== undefined} />;
          if (target.kind === "ct") return <ContainerFavoriteTile key={id} id={id} host={target.host} container={target.container} />;
          return <VmFavoriteTile key={id} id={id} name={id} fleetKnown={fleet !== undefined} />;
        })}
        {tiles.map((tile) => (
          <CustomTileView key={tile.id} tile={tile} onEdit={() => setDialog({ open: true, tile })} onRemove={() => remove(tile)} />
        ))}
      </div>
      {dialog.open && (
        <TileDialog
          tile={dialog.tile}
          onClose={() => setDialog({ open: false })}
          onSave={(tile) => {
            store(putTile(tiles, tile));
            setDialog({ open: false });
          }}
        />
      )}
    </section>
  );
}
