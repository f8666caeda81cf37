"use client";

import { useCallback, useEffect, useRef, useSyncExternalStore } from "react";

/**
 * Which records are on (or near) the screen, for reads that only matter for
 * what the operator can see and click. One observer for the whole page; the
 * list it gives keeps its identity until a record enters or leaves.
 */
export class OnScreenStore {
  private observer: IntersectionObserver | null = null;
  /** Every observed element: its record and whether it is on screen now. */
  private elements = new Map<Element, { name: string; on: boolean }>();
  /** How many on-screen elements each record has (a record can show twice). */
  private counts = new Map<string, number>();
  private snapshot: string[] = [];
  private listeners = new Set<() => void>();

  constructor(private readonly margin = "200px") {}

  private ensureObserver(): IntersectionObserver | null {
    if (this.observer || typeof IntersectionObserver === "undefined") return this.observer;
    this.observer = new IntersectionObserver((entries) => this.seen(entries), { rootMargin: this.margin });
    return this.observer;
  }

  /** Moves one element on or off screen; true when its record entered or left. */
  private mark(el: Element, on: boolean): boolean {
    const e = this.elements.get(el);
    if (!e || e.on === on) return false;
    e.on = on;
    const before = this.counts.get(e.name) ?? 0;
    const after = before + (on ? 1 : -1);
    if (after <= 0) this.counts.delete(e.name);
    else this.counts.set(e.name, after);
    return (before > 0) !== (after > 0);
  }

  private seen(entries: IntersectionObserverEntry[]): void {
    let changed = false;
    for (const entry of entries) changed = this.mark(entry.target, entry.isIntersecting) || changed;
    if (changed) this.publish();
  }

  private publish(): void {
    this.snapshot = [...this.counts.keys()];
    for (const l of this.listeners) l();
  }

  observe(el: Element, name: string): () => void {
    const observer = this.ensureObserver();
    this.elements.set(el, { name, on: false });
    observer?.observe(el);
    return () => {
      observer?.unobserve(el);
      const changed = this.mark(el, false);
      this.elements.delete(el);
      if (changed) this.publish();
    };
  }

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  getSnapshot = () => this.snapshot;

  disconnect(): void {
    this.observer?.disconnect();
    this.observer = null;
  }
}

const NONE: string[] = [];

export function useOnScreenNames(store: OnScreenStore): string[] {
  return useSyncExternalStore(store.subscribe, store.getSnapshot, () => NONE);
}

/** A ref callback that reports the element's record to the store while it is mounted. */
export function useOnScreenTarget(store: OnScreenStore | null, name: string) {
  const release = useRef<(() => void) | null>(null);
  useEffect(() => () => release.current?.(), []);
  return useCallback(
    (el: Element | null) => {
      release.current?.();
      release.current = el && store ? store.observe(el, name) : null;
    },
    [store, name],
  );
}
