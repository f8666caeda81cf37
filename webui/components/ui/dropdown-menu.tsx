"use client";

import type { LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { cn } from "@/lib/cn";
import { useMenu } from "@/lib/use-menu";

export interface DropdownMenuProps {
  trigger: (open: boolean) => ReactNode;
  children: (close: () => void) => ReactNode;
  align?: "right" | "left";
  panelClassName?: string;
}

export function DropdownMenu({ trigger, children, align = "right", panelClassName }: DropdownMenuProps) {
  const { open, close, root, panel, triggerProps, panelProps } = useMenu();

  return (
    <div ref={root} className="relative inline-block" data-vellmoor-no-drag="">
      <div {...triggerProps}>{trigger(open)}</div>
      {open && (
        <div
          ref={panel}
          role="menu"
          {...panelProps}
          className={cn(
            "absolute top-full z-30 mt-2 min-w-[220px] rounded-lg border border-line bg-surface p-1 shadow-lg",
            align === "right" ? "right-0" : "left-0",
            panelClassName,
          )}
        >
          {children(close)}
        </div>
      )}
    </div>
  );
}

export function MenuItem({
  icon: Icon,
  children,
  onClick,
  danger,
  disabled,
}: {
  icon?: LucideIcon;
  children: ReactNode;
  onClick?: () => void;
  danger?: boolean;
  disabled?: boolean;
}) {
  return (
    <button
      type="button"
      role="menuitem"
      tabIndex={-1}
      onClick={onClick}
      disabled={disabled}
      aria-disabled={disabled || undefined}
      className={cn(
        "flex w-full items-center gap-2 rounded-md px-2.5 py-1.5 text-left text-sm hover:bg-surface-mute focus:bg-surface-mute focus:outline-none",
        "disabled:cursor-not-allowed disabled:opacity-40 disabled:hover:bg-transparent",
        danger ? "text-fg-error" : "text-fg-default",
      )}
    >
      {Icon && <Icon className="h-4 w-4 shrink-0 text-fg-subtle" aria-hidden="true" />}
      <span className="min-w-0 flex-1">{children}</span>
    </button>
  );
}

export function MenuLabel({ children }: { children: ReactNode }) {
  return <div className="px-2.5 pb-1 pt-2 text-[11px] font-medium uppercase tracking-wide text-fg-faint">{children}</div>;
}

export function MenuSeparator() {
  return <div role="separator" className="my-1 h-px bg-line" />;
}
