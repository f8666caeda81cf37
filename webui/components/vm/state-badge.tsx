import { cn } from "@/lib/cn";

type Look = { pill: string; dot: string };

const good: Look = { pill: "bg-success-500/10 text-fg-success ring-success-500/20", dot: "bg-success-500" };
const warn: Look = { pill: "bg-warning-500/10 text-fg-warning ring-warning-500/20", dot: "bg-warning-500" };
const bad: Look = { pill: "bg-error-500/10 text-fg-error ring-error-500/20", dot: "bg-error-500" };
const off: Look = { pill: "bg-surface-mute text-fg-default ring-line", dot: "bg-fg-faint" };
const other: Look = { pill: "bg-surface-mute text-fg-default ring-line", dot: "bg-current opacity-40" };

const looks: Record<string, Look> = {
  running: good,
  paused: warn,
  suspended: warn,
  "shutting-down": warn,
  blocked: bad,
  crashed: bad,
  "shut-off": off,
  "no-state": off,
};

export function StateBadge({ state }: { state?: string }) {
  const word = state ?? "no-state";
  const look = looks[word] ?? other;
  return (
    <span
      data-state={word}
      className={cn("inline-flex items-center gap-1.5 rounded-full px-2 py-0.5 text-xs font-medium ring-1 ring-inset", look.pill)}
    >
      <span aria-hidden="true" className={cn("h-1.5 w-1.5 rounded-full", look.dot)} />
      {word}
    </span>
  );
}
