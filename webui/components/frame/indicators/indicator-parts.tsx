"use client";

import Link from "next/link";
import { createContext, useContext, type ReactNode } from "react";
import { cn } from "@/lib/cn";
import { withDot, type Dot } from "@/lib/health";
import { StatusDot } from "../status-dot";

/** Lets an indicator close the extensions panel when it navigates away. */
export const PanelCloseContext = createContext<() => void>(() => {});

const ROW = "inline-flex items-center gap-2 rounded-md py-0.5 text-sm text-fg-muted hover:text-foreground";

export function IndicatorContent({ icon, label, dot, extra }: { icon: ReactNode; label: string; dot?: Dot; extra?: ReactNode }) {
  return (
    <>
      <span className="inline-flex h-[18px] w-[18px] shrink-0 items-center justify-center">{icon}</span>
      <span>{label}</span>
      {dot && <StatusDot dot={dot} />}
      {extra}
    </>
  );
}

// The indicators are the items of the extensions menu: the arrow keys move
// between them, and each one's name carries the state its dot shows.

export function IndicatorLink({
  href,
  name,
  tooltip,
  dot,
  children,
}: {
  href: string;
  name: string;
  tooltip: string;
  dot?: Dot;
  children: ReactNode;
}) {
  const close = useContext(PanelCloseContext);
  return (
    <Link href={href} role="menuitem" tabIndex={-1} aria-label={withDot(name, dot)} title={tooltip} onClick={close} className={ROW}>
      {children}
    </Link>
  );
}

/** The indicator itself when it opens a popover instead of a page. */
export function PopoverTrigger({
  name,
  tooltip,
  dot,
  open,
  onClick,
  children,
}: {
  name: string;
  tooltip?: string;
  dot?: Dot;
  open: boolean;
  onClick?: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      role="menuitem"
      tabIndex={-1}
      aria-haspopup="true"
      aria-label={withDot(name, dot)}
      title={tooltip}
      aria-expanded={open}
      onClick={onClick}
      className={ROW}
    >
      {children}
    </button>
  );
}

/** An indicator that does nothing: an item of the menu that cannot be chosen. */
export function IndicatorPlain({ name, tooltip, children }: { name: string; tooltip: string; children: ReactNode }) {
  return (
    <span role="menuitem" aria-disabled="true" aria-label={name} title={tooltip} className={cn(ROW, "hover:text-fg-default text-fg-default")}>
      {children}
    </span>
  );
}

export function PopoverFooter({ href, children, brand }: { href: string; children: ReactNode; brand?: boolean }) {
  const close = useContext(PanelCloseContext);
  return (
    <div className="mt-3 border-t border-line pt-2">
      <Link
        href={href}
        role="menuitem"
        tabIndex={-1}
        onClick={close}
        className={cn("text-xs font-medium", brand ? "text-fg-brand hover:underline" : "text-fg-muted hover:text-foreground")}
      >
        {children}
      </Link>
    </div>
  );
}

export function LabelValue({ label, value, className }: { label: string; value: ReactNode; className?: string }) {
  return (
    <div className={cn("flex items-baseline justify-between gap-3", className)}>
      <span className="text-fg-muted">{label}</span>
      <span className="text-right font-mono">{value}</span>
    </div>
  );
}

export function ProbeDot({ ok }: { ok?: boolean }) {
  return (
    <span aria-hidden="true" className={cn("inline-block h-1.5 w-1.5 shrink-0 rounded-full", ok ? "bg-emerald-500" : "bg-red-500")} />
  );
}
