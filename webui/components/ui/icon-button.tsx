"use client";

import { LoaderCircle, type LucideIcon } from "lucide-react";
import { cn } from "@/lib/cn";
import { useBusy } from "./use-busy";

export interface IconButtonProps {
  icon: LucideIcon;
  label: string;
  onClick?: () => unknown;
  tone?: "default" | "danger";
  disabled?: boolean;
  className?: string;
}

/** A square icon button; its caller reports failures of `onClick`. */
export function IconButton({ icon: Icon, label, onClick, tone = "default", disabled, className }: IconButtonProps) {
  const { busy, run } = useBusy();

  const handleClick = async () => {
    if (disabled) return;
    try {
      await run(async () => onClick?.());
    } catch {
      // The caller has already said what went wrong.
    }
  };

  const Shown = busy ? LoaderCircle : Icon;
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      disabled={disabled || busy}
      onClick={handleClick}
      className={cn(
        "inline-flex h-8 w-8 shrink-0 items-center justify-center rounded-md text-fg-muted transition-colors",
        "focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500",
        "disabled:opacity-40",
        tone === "danger"
          ? "hover:bg-error-500/10 hover:text-fg-error"
          : "hover:bg-surface-mute hover:text-foreground",
        className,
      )}
    >
      <Shown className={cn("h-4 w-4", busy && "animate-spin")} aria-hidden="true" />
    </button>
  );
}
