import { cn } from "@/lib/cn";
import type { Dot } from "@/lib/health";

const toneClass = {
  emerald: "bg-emerald-500",
  amber: "bg-amber-500",
  red: "bg-red-500",
  zinc: "bg-zinc-500",
  slate: "bg-slate-400",
} as const;

export function StatusDot({ dot, className }: { dot: Dot; className?: string }) {
  return (
    <span
      aria-hidden="true"
      data-dot={dot.tone}
      data-pulse={dot.pulse ? "" : undefined}
      className={cn("inline-block h-2 w-2 shrink-0 rounded-full", toneClass[dot.tone], dot.pulse && "animate-pulse", className)}
    />
  );
}
