"use client";

import { LoaderCircle, type LucideIcon } from "lucide-react";
import type { ButtonHTMLAttributes, MouseEvent, ReactNode } from "react";
import { cn } from "@/lib/cn";
import { useBusy } from "./use-busy";

export type ButtonVariant = "primary" | "secondary" | "ghost" | "danger";
export type ButtonSize = "sm" | "md";

const variants: Record<ButtonVariant, string> = {
  primary: "bg-brand-600 text-white hover:bg-brand-700 active:bg-brand-800",
  secondary:
    "bg-surface text-foreground border border-line hover:bg-surface-mute hover:border-brand-500 hover:text-fg-brand active:bg-brand-soft",
  ghost: "bg-transparent text-fg-muted hover:text-foreground hover:bg-surface-mute active:bg-surface-subtle",
  danger: "bg-error-700 text-white hover:bg-error-500 active:bg-[#912018]",
};

const sizes: Record<ButtonSize, string> = {
  sm: "h-8 px-3 text-sm gap-1.5",
  md: "h-10 px-4 text-sm gap-2",
};

export interface ButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "onClick"> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  icon?: LucideIcon;
  onAsyncClick?: () => Promise<unknown>;
  onClick?: (event: MouseEvent<HTMLButtonElement>) => void;
  children?: ReactNode;
}

export function Button({
  variant = "secondary",
  size = "md",
  icon: Icon,
  onAsyncClick,
  onClick,
  className,
  disabled,
  children,
  type = "button",
  ...rest
}: ButtonProps) {
  const { busy, run } = useBusy();

  const handleClick = async (event: MouseEvent<HTMLButtonElement>) => {
    // A failure of onAsyncClick propagates, and onClick is then not called.
    if (onAsyncClick && !(await run(onAsyncClick))) return;
    onClick?.(event);
  };

  const ShownIcon = busy ? LoaderCircle : Icon;
  const plainText = typeof children === "string" ? children : undefined;
  return (
    <button
      type={type}
      aria-label={rest["aria-label"] ?? (Icon && plainText ? plainText : undefined)}
      {...rest}
      disabled={disabled || busy}
      aria-busy={busy || undefined}
      onClick={handleClick}
      className={cn(
        "inline-flex items-center justify-center rounded-md font-medium transition-colors",
        "focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500",
        "disabled:cursor-not-allowed disabled:opacity-50",
        variants[variant],
        sizes[size],
        className,
      )}
    >
      {ShownIcon && <ShownIcon className={cn("h-4 w-4 shrink-0", busy && "animate-spin")} aria-hidden="true" />}
      {children !== undefined && children !== null && (
        <span className={cn(ShownIcon && "hidden sm:inline")}>{children}</span>
      )}
    </button>
  );
}
