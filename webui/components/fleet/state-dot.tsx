import { cn } from "@/lib/cn";
import { stateDotColour } from "@/lib/vm-rules";

/** The dot that says a record's run state; the state word is always written beside or in the tooltip. */
export function StateDot({ state, className }: { state?: string; className?: string }) {
  return (
    <span
      aria-hidden="true"
      data-state-dot={state ?? ""}
      className={cn("inline-block h-2 w-2 shrink-0 rounded-full", className)}
      style={{ background: stateDotColour(state) }}
    />
  );
}
