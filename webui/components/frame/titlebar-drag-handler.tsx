"use client";

import { useEffect } from "react";
import { hasBridge, invoke } from "@/lib/bridge";

const INTERACTIVE =
  'button, a, input, select, textarea, label, summary, [role="menu"], [role="menuitem"], [data-vellmoor-no-drag]';

/** Whether a press on `target` belongs to a control rather than to the title bar. */
export function isNoDragTarget(target: Element): boolean {
  if (target.closest(INTERACTIVE)) return true;
  const editable = target.closest("[contenteditable]");
  return editable !== null && editable.getAttribute("contenteditable") !== "false";
}

export type TitlebarAction = "drag" | "toggle-maximize" | null;

/** What a mouse-down does to the window. */
export function titlebarAction(
  target: EventTarget | null,
  button: number,
  clickCount: number,
  maximized: boolean,
): TitlebarAction {
  if (button !== 0 || maximized) return null;
  if (!(target instanceof Element)) return null;
  if (isNoDragTarget(target)) return null;
  if (!target.closest("[data-vellmoor-titlebar-drag]")) return null;
  return clickCount === 2 ? "toggle-maximize" : "drag";
}

export function TitlebarDragHandler() {
  useEffect(() => {
    if (!hasBridge()) return;
    // The platform's own zoomed state: a zoomed window is not dragged.
    let maximized = false;
    const refresh = () => {
      invoke<unknown>("plugin:window|is_maximized").then(
        (value) => {
          if (typeof value === "boolean") maximized = value;
        },
        () => {},
      );
    };
    const onMouseDown = (e: MouseEvent) => {
      const action = titlebarAction(e.target, e.button, e.detail, maximized);
      if (action === null) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      const cmd = action === "toggle-maximize" ? "plugin:window|internal_toggle_maximize" : "window_start_drag";
      invoke(cmd).catch(() => {});
    };
    refresh();
    window.addEventListener("focus", refresh);
    window.addEventListener("resize", refresh);
    document.addEventListener("mousedown", onMouseDown, true);
    return () => {
      window.removeEventListener("focus", refresh);
      window.removeEventListener("resize", refresh);
      document.removeEventListener("mousedown", onMouseDown, true);
    };
  }, []);
  return null;
}
