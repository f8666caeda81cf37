"use client";

import { useEffect, useState } from "react";
import type { CustomTile } from "./custom-tiles";
import { probeTile, type ProbeResult } from "./probe";
import { initialTileState, nextTileState, type TileState } from "./tile-state";

type Probe = (tile: Pick<CustomTile, "kind" | "target" | "path">) => Promise<ProbeResult>;

/**
 * A custom tile's value: read when the tile mounts or its definition changes,
 * then every `refreshSec` seconds (never when 0). A result that arrives after
 * the tile left or changed is dropped.
 */
export function useTileValue(tile: Pick<CustomTile, "id" | "kind" | "target" | "path" | "refreshSec">, probe: Probe = (t) => probeTile(t)): TileState {
  const [state, setState] = useState<TileState>(initialTileState);
  const { id, kind, target, path, refreshSec } = tile;

  useEffect(() => {
    let current = true;
    setState(initialTileState);
    const read = () => {
      void probe({ kind, target, path }).then((result) => {
        if (current) setState((s) => nextTileState(s, result, Date.now()));
      });
    };
    read();
    const timer = refreshSec > 0 ? setInterval(read, refreshSec * 1000) : undefined;
    return () => {
      current = false;
      if (timer !== undefined) clearInterval(timer);
    };
    // The probe is how the tile reads, not what it reads: a new function for
    // it does not start a new read.
  }, [id, kind, target, path, refreshSec]);

  return state;
}

/** The time now, ticking every `everyMs` while `active`, for texts such as "last value 3m ago". */
export function useNow(active: boolean, everyMs = 30_000): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), everyMs);
    return () => clearInterval(timer);
  }, [active, everyMs]);
  return now;
}
