import { cn } from "@/lib/cn";
import type { ChipTone } from "@/lib/power-rules";

const tones: Record<ChipTone, { chip: string; dot: string }> = {
  green: { chip: "bg-emerald-500/10 text-emerald-700 ring-emerald-500/30 dark:text-emerald-300", dot: "bg-emerald-500" },
  amber: { chip: "bg-amber-500/10 text-amber-800 ring-amber-500/30 dark:text-amber-300", dot: "bg-amber-500" },
  red: { chip: "bg-red-500/10 text-red-700 ring-red-500/30 dark:text-red-300", dot: "bg-red-500" },
  grey: { chip: "bg-surface text-fg-default ring-line", dot: "bg-zinc-500" },
};

/** A dot and a label in a pill tinted by its tone. */
export function StatusChip({ tone, label }: { tone: ChipTone; label: string }) {
  const t = tones[tone];
  return (
    <span
      role="status"
      className={cn("inline-flex max-w-full items-center gap-2 rounded-full px-3 py-1 text-sm font-medium ring-1 ring-inset", t.chip)}
    >
      <span className={cn("h-2 w-2 shrink-0 rounded-full", t.dot)} aria-hidden="true" />
      <span className="truncate">{label}</span>
    </span>
  );
}
