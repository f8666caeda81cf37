import type { KeyboardEvent as ReactKeyboardEvent } from "react";

/** What Tab can reach inside a dialog. */
export const FOCUSABLE =
  'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/**
 * Wraps Tab and Shift+Tab around at the ends of `panel`, so that the
 * keyboard stays in a modal dialog; true when it moved the focus itself.
 */
export function keepTabInside(e: KeyboardEvent | ReactKeyboardEvent, panel: HTMLElement | null): boolean {
  if (e.key !== "Tab" || !panel) return false;
  const items = [...panel.querySelectorAll<HTMLElement>(FOCUSABLE)];
  if (items.length === 0) return false;
  const first = items[0];
  const last = items[items.length - 1];
  const target = e.shiftKey ? (document.activeElement === first ? last : null) : document.activeElement === last ? first : null;
  if (!target) return false;
  e.preventDefault();
  target.focus();
  return true;
}
