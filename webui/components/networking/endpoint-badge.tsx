import { cn } from "@/lib/cn";
import { endpointBadge } from "@/lib/mesh-rules";

const tones = {
  amber: "bg-amber-500/15 text-amber-800 ring-amber-500/40 dark:text-amber-300",
  emerald: "bg-emerald-500/15 text-emerald-800 ring-emerald-500/40 dark:text-emerald-300",
};

/** Which control-plane deployment is serving. */
export function EndpointBadge({ endpoint }: { endpoint: string }) {
  const badge = endpointBadge(endpoint);
  return (
    <span
      className={cn("inline-flex items-center rounded-full px-2 py-0.5 text-[10px] font-semibold uppercase tracking-wide ring-1 ring-inset", tones[badge.tone])}
    >
      {badge.text}
    </span>
  );
}
