"use client";

import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { useDismiss } from "./use-dismiss";
import { useViewportClamp } from "./use-viewport-clamp";

const ITEM = '[role="menuitem"]:not([aria-disabled="true"])';
const FOCUSABLE = 'button, a[href], [tabindex]:not([tabindex="-1"])';

/** Where arrow keys take the focus among `count` items from `index` (-1: none focused). */
export function nextItem(key: string, index: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case "ArrowDown":
      return index < 0 ? 0 : (index + 1) % count;
    case "ArrowUp":
      return index < 0 ? count - 1 : (index - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}

/**
 * Open state and keyboard behaviour of a menu button and its menu. The
 * trigger toggles it; opened from the keyboard (or with the arrow keys) the
 * focus moves into the menu, where the arrow keys, Home and End move between
 * the items; Escape closes it and gives the focus back to the trigger, Tab
 * closes it and moves on; a mouse-down outside `root` closes it; `panel` is
 * kept inside the viewport while open.
 */
export function useMenu() {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLElement | null>(null);
  const panel = useViewportClamp<HTMLDivElement>(open);
  const pendingFocus = useRef<"first" | "last" | null>(null);

  const items = useCallback(() => [...(panel.current?.querySelectorAll<HTMLElement>(ITEM) ?? [])], [panel]);
  const focusTrigger = useCallback(() => {
    const t = trigger.current;
    (t?.matches(FOCUSABLE) ? t : t?.querySelector<HTMLElement>(FOCUSABLE))?.focus();
  }, []);
  const close = useCallback(() => setOpen(false), []);
  const closeToTrigger = useCallback(() => {
    const inside = root.current?.contains(document.activeElement) ?? false;
    setOpen(false);
    if (inside) focusTrigger();
  }, [focusTrigger]);
  const toggle = useCallback(() => setOpen((o) => !o), []);
  useDismiss(open, root, close, closeToTrigger);

  useEffect(() => {
    if (!open || !pendingFocus.current) return;
    const all = items();
    (pendingFocus.current === "first" ? all[0] : all[all.length - 1])?.focus();
    pendingFocus.current = null;
  }, [open, items]);

  const openWithFocus = (where: "first" | "last") => {
    if (open) {
      const all = items();
      (where === "first" ? all[0] : all[all.length - 1])?.focus();
    } else {
      pendingFocus.current = where;
      setOpen(true);
    }
  };

  const triggerProps = {
    ref: (el: HTMLElement | null) => {
      trigger.current = el;
    },
    onClick: (e: MouseEvent) => {
      // A click with no pointer behind it came from Enter or Space.
      if (!open && e.detail === 0) pendingFocus.current = "first";
      toggle();
    },
    onKeyDown: (e: KeyboardEvent) => {
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        openWithFocus(e.key === "ArrowDown" ? "first" : "last");
      }
    },
  };

  const panelProps = {
    onKeyDown: (e: KeyboardEvent) => {
      if (e.key === "Tab") {
        // The trigger takes the focus first, so Tab moves on from the menu button.
        setOpen(false);
        focusTrigger();
        return;
      }
      const all = items();
      const at = all.indexOf(document.activeElement as HTMLElement);
      const next = nextItem(e.key, at, all.length);
      if (next === null) return;
      e.preventDefault();
      all[next].focus();
    },
  };

  return { open, toggle, close, root, panel, triggerProps, panelProps };
}
