"use client";

import { useRef, useState, type ReactNode } from "react";
import { cn } from "@/lib/cn";
import { useViewportClamp } from "@/lib/use-viewport-clamp";

export type PopoverMode = "hover-focus-click" | "hover-click" | "hover-focus" | "click";

const CLOSE_DELAY_MS = 120;

/** What opened a popover: a click keeps it until the next click, a pointer or focus only while it stays. */
type OpenedBy = "pointer" | "click" | null;

/**
 * Opening rules of a popover. A short delay before closing lets the pointer
 * cross the gap between the trigger and its popover. A click on a popover
 * the pointer (or focus) just opened keeps it open: the click means "show
 * me this", and on touch screens the pointer always arrives just before it.
 */
export function usePopover(mode: PopoverMode, ready = true) {
  const [openedBy, setOpenedBy] = useState<OpenedBy>(null);
  const open = openedBy !== null;
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const cancel = () => clearTimeout(timer.current);
  const show = () => {
    cancel();
    setOpenedBy((by) => by ?? "pointer");
  };
  const hide = () => {
    cancel();
    timer.current = setTimeout(() => setOpenedBy(null), CLOSE_DELAY_MS);
  };
  const hover = mode !== "click";
  const focus = mode === "hover-focus-click" || mode === "hover-focus";
  const click = mode !== "hover-focus";
  return {
    open: open && ready,
    rootProps: {
      onPointerEnter: hover ? show : undefined,
      onPointerLeave: hover ? hide : undefined,
      onFocus: focus ? show : undefined,
      onBlur: focus ? hide : undefined,
    },
    toggle: click
      ? () => {
          cancel();
          setOpenedBy((by) => (by === "click" ? null : "click"));
        }
      : undefined,
  };
}

export type PopoverSize = "wide" | "medium" | "narrow" | "power";

const sizes: Record<PopoverSize, string> = {
  wide: "w-[420px] max-w-[calc(100vw-1.5rem)] p-4 text-sm",
  medium: "w-[320px] max-w-[calc(100vw-1.5rem)] p-3 text-xs",
  narrow: "w-[18rem] max-w-[calc(100vw-1.5rem)] p-3 text-xs",
  power: "w-[20rem] max-w-[calc(100vw-1.5rem)] p-3 text-xs",
};

/**
 * The popover panel. Its content is a function, called only while open: a
 * closed popover builds nothing, so an odd answer behind a popover nobody
 * opened costs nothing and breaks nothing.
 */
export function Popover({
  open,
  size,
  label,
  children,
}: {
  open: boolean;
  size: PopoverSize;
  label: string;
  children: () => ReactNode;
}) {
  const ref = useViewportClamp<HTMLDivElement>(open);
  if (!open) return null;
  return (
    <div
      ref={ref}
      role={size === "wide" ? "dialog" : "tooltip"}
      aria-label={label}
      className={cn(
        "absolute right-0 top-full z-50 mt-2 select-text rounded-lg border border-line bg-surface text-fg-default shadow-lg",
        sizes[size],
      )}
    >
      {children()}
    </div>
  );
}
