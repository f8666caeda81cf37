"use client";

import { ChevronDown } from "lucide-react";
import { cn } from "@/lib/cn";
import { useMenu } from "@/lib/use-menu";
import { NavLink } from "./nav-link";
import type { NavItem } from "./nav-items";

export function NavMenu({ label, items }: { label: string; items: NavItem[] }) {
  const { open, close, root, panel, triggerProps, panelProps } = useMenu();

  return (
    <div ref={root} className="relative" data-vellmoor-no-drag="">
      <button
        type="button"
        aria-haspopup="menu"
        aria-expanded={open}
        {...triggerProps}
        className="inline-flex items-center gap-1 rounded-md px-2 py-1.5 text-sm text-white/70 hover:bg-white/10 hover:text-white"
      >
        {label}
        <ChevronDown aria-hidden="true" className={cn("h-3.5 w-3.5 transition-transform", open && "rotate-180")} />
      </button>
      {open && (
        <div
          ref={panel}
          role="menu"
          aria-label={label}
          {...panelProps}
          className="absolute left-0 top-full z-50 mt-2 min-w-[230px] rounded-lg border border-line bg-surface p-1 shadow-lg"
        >
          {items.map((item) =>
            item.tbd ? (
              <div
                key={item.href}
                role="menuitem"
                aria-disabled="true"
                className="flex items-center justify-between gap-3 rounded-md px-2.5 py-1.5 text-sm text-fg-faint"
              >
                <span>
                  {item.label}
                  <span className="ml-2 rounded bg-surface-mute px-1 text-[9px] font-semibold uppercase">soon</span>
                </span>
              </div>
            ) : (
              <NavLink
                key={item.href}
                href={item.href}
                role="menuitem"
                onClick={close}
                className="flex items-center justify-between gap-3 rounded-md px-2.5 py-1.5 text-sm text-fg-default hover:bg-surface-mute hover:text-foreground focus:bg-surface-mute focus:outline-none"
                currentClassName="bg-brand-soft font-medium text-fg-brand shadow-[inset_2px_0_0_var(--color-brand-500)] hover:bg-brand-soft hover:text-fg-brand"
              >
                <span>{item.label}</span>
                {item.shortcut && <span className="text-[10px] text-fg-subtle">{item.shortcut}</span>}
              </NavLink>
            ),
          )}
        </div>
      )}
    </div>
  );
}
