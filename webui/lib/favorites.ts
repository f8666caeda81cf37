"use client";

import { useCallback, useEffect, useState } from "react";
import { readJson, writeJson } from "./storage";

export const FAVORITES_KEY = "hypervisor.favorites.v1";
export const FAVORITES_CHANGED_EVENT = "vellmoor:favorites-changed";
export const FAVORITES_LIMIT = 6;

export function readFavorites(): string[] {
  const stored = readJson(FAVORITES_KEY);
  if (!Array.isArray(stored)) return [];
  return stored.filter((id): id is string => typeof id === "string").slice(0, FAVORITES_LIMIT);
}

function writeFavorites(list: string[]): void {
  writeJson(FAVORITES_KEY, list);
  window.dispatchEvent(new Event(FAVORITES_CHANGED_EVENT));
}

/** Works on the stored list, not a hook's copy, so two cards never undo each other. */
export function toggleFavorite(id: string): void {
  const list = readFavorites();
  const at = list.indexOf(id);
  if (at >= 0) {
    list.splice(at, 1);
  } else if (list.length < FAVORITES_LIMIT) {
    list.push(id);
  } else {
    return;
  }
  writeFavorites(list);
}

export function useFavorites() {
  const [favorites, setFavorites] = useState<string[]>([]);
  const [hydrated, setHydrated] = useState(false);

  useEffect(() => {
    const reread = () => setFavorites(readFavorites());
    reread();
    setHydrated(true);
    window.addEventListener(FAVORITES_CHANGED_EVENT, reread);
    window.addEventListener("storage", reread);
    return () => {
      window.removeEventListener(FAVORITES_CHANGED_EVENT, reread);
      window.removeEventListener("storage", reread);
    };
  }, []);

  const toggle = useCallback((id: string) => toggleFavorite(id), []);
  return { favorites, hydrated, toggle, full: favorites.length >= FAVORITES_LIMIT };
}
