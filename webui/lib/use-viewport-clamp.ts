"use client";

import { useLayoutEffect, useRef } from "react";

const MARGIN = 8;

/** How far to move an element horizontally so it keeps 8 px from both viewport edges. */
export function clampShift(left: number, right: number, viewportWidth: number): number {
  let shift = 0;
  if (right > viewportWidth - MARGIN) shift = viewportWidth - MARGIN - right;
  if (left + shift < MARGIN) shift = MARGIN - left;
  return shift;
}

export function clampToViewport(el: HTMLElement): void {
  el.style.transform = "";
  el.style.maxWidth = "";
  const w = document.documentElement.clientWidth;
  el.style.maxWidth = `${Math.max(0, w - 2 * MARGIN)}px`;
  const rect = el.getBoundingClientRect();
  const shift = clampShift(rect.left, rect.right, w);
  el.style.transform = shift !== 0 ? `translateX(${Math.round(shift)}px)` : "";
}

export function useViewportClamp<T extends HTMLElement = HTMLDivElement>(open: boolean) {
  const ref = useRef<T>(null);
  useLayoutEffect(() => {
    if (!open) return;
    const apply = () => {
      if (ref.current) clampToViewport(ref.current);
    };
    apply();
    window.addEventListener("resize", apply);
    return () => window.removeEventListener("resize", apply);
  }, [open]);
  return ref;
}
