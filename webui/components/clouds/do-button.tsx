import { LoaderCircle, type LucideIcon } from "lucide-react";
import type { ReactNode, Ref } from "react";
import { cn } from "@/lib/cn";

/** A button on DigitalOcean's blue, its text shown at every width, a spinner while `busy`. */
export function DoButton({
  icon: Icon,
  busy = false,
  disabled = false,
  onClick,
  tone = "blue",
  ref,
  children,
}: {
  icon?: LucideIcon;
  busy?: boolean;
  disabled?: boolean;
  onClick: () => void;
  tone?: "blue" | "plain";
  ref?: Ref<HTMLButtonElement>;
  children: ReactNode;
}) {
  const Shown = busy ? LoaderCircle : Icon;
  return (
    <button
      ref={ref}
      type="button"
      onClick={onClick}
      disabled={disabled || busy}
      aria-busy={busy || undefined}
      className={cn(
        "inline-flex h-8 shrink-0 items-center justify-center gap-1.5 rounded-md px-3 text-sm font-medium transition-colors",
        "focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-[#0069FF]",
        "disabled:cursor-not-allowed disabled:opacity-50",
        tone === "blue"
          ? "bg-[#0069FF] text-white hover:bg-[#0055d4] active:bg-[#0045ad]"
          : "border border-line bg-surface text-foreground hover:bg-surface-mute",
      )}
    >
      {Shown && <Shown className={cn("h-4 w-4 shrink-0", busy && "animate-spin")} aria-hidden="true" />}
      {children}
    </button>
  );
}
