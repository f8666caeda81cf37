import { Radio, TriangleAlert } from "lucide-react";
import type { ResourceLogs } from "@/lib/clouds";
import { cn } from "@/lib/cn";

const looks: Record<ResourceLogs, string> = {
  streaming: "bg-emerald-500/10 text-emerald-700 ring-emerald-500/30 dark:text-emerald-300",
  unreachable: "bg-red-500/10 text-red-700 ring-red-500/30 dark:text-red-300",
  pending: "bg-zinc-500/10 text-fg-muted ring-zinc-500/30",
};

export function ResourceLogsPill({ state }: { state: ResourceLogs | undefined }) {
  if (!state) return <span className="text-fg-faint">—</span>;
  const Icon = state === "unreachable" ? TriangleAlert : Radio;
  return (
    <span className={cn("inline-flex items-center gap-1 rounded-full px-2 py-0.5 text-xs font-medium ring-1 ring-inset", looks[state])}>
      <Icon className="h-3.5 w-3.5" aria-hidden="true" />
      {state}
    </span>
  );
}
