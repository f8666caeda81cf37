"use client";

import { useCallback, useRef, useState } from "react";
import { useDismiss } from "./use-dismiss";
import { useViewportClamp } from "./use-viewport-clamp";

/**
 * Open state of a menu: its trigger toggles it; a mouse-down outside `root`
 * or Escape closes it; `panel` is kept inside the viewport while open.
 */
export function useMenu() {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const panel = useViewportClamp<HTMLDivElement>(open);
  const close = useCallback(() => setOpen(false), []);
  const toggle = useCallback(() => setOpen((o) => !o), []);
  useDismiss(open, root, close);
  return { open, toggle, close, root, panel };
}
