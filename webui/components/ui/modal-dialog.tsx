"use client";

import { useEffect, useRef, type ReactNode } from "react";
import { cn } from "@/lib/cn";
import { FOCUSABLE, keepTabInside } from "@/lib/focus-trap";

/**
 * A modal dialog over a dimmed page. A click on the backdrop or Escape
 * closes it; the focus starts on its first control, stays inside while it
 * is open, and goes back where it was when it closes.
 */
export function ModalDialog({
  labelledBy,
  onClose,
  children,
  className,
  backdropClassName,
}: {
  labelledBy: string;
  onClose: () => void;
  children: ReactNode;
  className?: string;
  /** The dimming behind the panel, when a page wants it darker than the default. */
  backdropClassName?: string;
}) {
  const panel = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    panel.current?.querySelector<HTMLElement>(FOCUSABLE)?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        close.current();
        return;
      }
      keepTabInside(e, panel.current);
    };
    document.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("keydown", onKey, true);
      before?.focus();
    };
  }, []);

  return (
    <div
      className={cn("fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-4", backdropClassName)}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
      data-vellmoor-no-drag=""
    >
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        className={cn("max-h-full w-full max-w-lg overflow-auto rounded-xl border border-line bg-surface p-5 shadow-xl", className)}
      >
        {children}
      </div>
    </div>
  );
}
