"use client";

import { ChevronDown } from "lucide-react";
import { createContext, useContext, useId, type ReactNode } from "react";
import { cn } from "@/lib/cn";
import { useStickyState } from "@/lib/sticky-state";

interface GroupState {
  collapsed: boolean;
  setCollapsed: (next: boolean) => void;
}

const CardGroupContext = createContext<GroupState | null>(null);

function useCollapsedFlag(initial: boolean, stickyKey: string | null): [boolean, (next: boolean) => void] {
  return useStickyState<boolean>(stickyKey, initial);
}

export function CardGroup({
  children,
  defaultCollapsed = true,
  stickyKey,
}: {
  children: ReactNode;
  defaultCollapsed?: boolean;
  stickyKey?: string;
}) {
  const [collapsed, setCollapsed] = useCollapsedFlag(defaultCollapsed, stickyKey ? `cardgroup:${stickyKey}` : null);
  return <CardGroupContext.Provider value={{ collapsed, setCollapsed }}>{children}</CardGroupContext.Provider>;
}

export interface CardProps {
  title?: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
  children?: ReactNode;
  bodyClassName?: string;
  collapsible?: boolean;
  defaultCollapsed?: boolean;
  stickyKey?: string;
  className?: string;
}

export function Card({
  title,
  description,
  action,
  children,
  bodyClassName,
  collapsible = false,
  defaultCollapsed = false,
  stickyKey,
  className,
}: CardProps) {
  const group = useContext(CardGroupContext);
  const own = useCollapsedFlag(defaultCollapsed, group || !stickyKey ? null : `card:${stickyKey}`);
  const [flag, setFlag] = group ? [group.collapsed, group.setCollapsed] : own;
  const collapsed = collapsible && flag;
  const hasHeader = title !== undefined || action !== undefined || collapsible;
  const id = useId();

  return (
    <section className={cn("rounded-xl border border-line bg-surface", className)}>
      {hasHeader && (
        <div
          className={cn(
            "flex items-start justify-between gap-3 px-4 pt-4 sm:px-6",
            collapsed && "pb-4",
            collapsible && "cursor-pointer",
          )}
          onClick={collapsible ? () => setFlag(!flag) : undefined}
        >
          <div className="min-w-0">
            {title !== undefined && (
              <h2 id={`${id}-title`} className="text-h2 font-semibold text-fg-strong">
                {title}
              </h2>
            )}
            {description !== undefined && !collapsed && <p className="mt-0.5 text-sm text-fg-muted">{description}</p>}
          </div>
          <div className="flex shrink-0 items-center gap-2">
            {action !== undefined && (
              <div onClick={collapsible ? (e) => e.stopPropagation() : undefined}>{action}</div>
            )}
            {collapsible && (
              // The keyboard's way to the toggle; its click reaches the header's handler.
              <button
                type="button"
                aria-expanded={!collapsed}
                aria-controls={`${id}-body`}
                aria-labelledby={title !== undefined ? `${id}-title` : undefined}
                aria-label={title !== undefined ? undefined : collapsed ? "Expand" : "Collapse"}
                className="rounded p-0.5 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
              >
                <ChevronDown
                  aria-hidden="true"
                  className={cn("h-4 w-4 text-fg-subtle transition-transform", collapsed && "-rotate-90")}
                />
              </button>
            )}
          </div>
        </div>
      )}
      <div
        id={`${id}-body`}
        aria-hidden={collapsed || undefined}
        // Out of sight is out of the tab order too: a collapsed card's
        // fields and buttons must not take the keyboard's focus.
        inert={collapsed || undefined}
        className={cn(collapsed ? "h-0 overflow-hidden p-0" : cn("p-4 sm:p-6", bodyClassName))}
      >
        {children}
      </div>
    </section>
  );
}
