import { cn } from "@/lib/cn";
import { verdictBadge, verdictTone, type EventTone } from "@/lib/security-rules";

const badgeClass: Record<EventTone, string> = {
  owner: "bg-emerald-500/15 text-emerald-800 dark:text-emerald-300",
  alert: "bg-red-500/15 text-red-800 dark:text-red-300",
  warn: "bg-amber-500/15 text-amber-800 dark:text-amber-300",
  muted: "bg-surface-mute text-fg-muted",
  pending: "bg-surface-mute text-fg-default",
};

export function EventBadge({ verdict }: { verdict: string | undefined }) {
  return <span className={cn("rounded px-1.5 py-0.5 text-[11px] font-semibold", badgeClass[verdictTone(verdict)])}>{verdictBadge(verdict)}</span>;
}
