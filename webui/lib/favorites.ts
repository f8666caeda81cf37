"use client";

import { useSyncExternalStore } from "react";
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

// One store for every star on the page: a single pair of window listeners
// while anything is subscribed, and one parse of storage per change, shared
// by all subscribers as the cached snapshot.
type Listener = () => void;
const listeners = new Set<Listener>();
const NONE: string[] = [];
let snapshot: string[] = NONE;
// Nothing listens for changes while nothing is subscribed, so the cached list
// may then be out of date.
let stale = true;

const sameList = (a: string[], b: string[]) => a.length === b.length && a.every((id, i) => id === b[i]);

/** Re-reads storage; an unchanged list keeps its identity so nobody re-renders. */
function reread(): void {
  const next = readFavorites();
  if (!sameList(snapshot, next)) snapshot = next;
  stale = false;
}

function changed(): void {
  reread();
  for (const listener of listeners) listener();
}

function storageChanged(event: StorageEvent): void {
  // A null key means another window cleared the whole storage.
  if (event.key === FAVORITES_KEY || event.key === null) changed();
}

function subscribe(listener: Listener): () => void {
  if (listeners.size === 0) {
    reread();
    window.addEventListener(FAVORITES_CHANGED_EVENT, changed);
    window.addEventListener("storage", storageChanged);
  }
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
    if (listeners.size > 0) return;
    window.removeEventListener(FAVORITES_CHANGED_EVENT, changed);
    window.removeEventListener("storage", storageChanged);
    stale = true;
  };
}

function getSnapshot(): string[] {
  if (stale) reread();
  return snapshot;
}

const subscribeNothing = () => () => {};

export function useFavorites() {
  const favorites = useSyncExternalStore(subscribe, getSnapshot, () => NONE);
  // False while the page is pre-rendered and hydrated, true once it runs here.
  const hydrated = useSyncExternalStore(
    subscribeNothing,
    () => true,
    () => false,
  );
  return { favorites, hydrated, toggle: toggleFavorite, full: favorites.length >= FAVORITES_LIMIT };
}
