import type { ReactNode } from "react";
import { cn } from "@/lib/cn";

/** A value the operator may copy or type: monospace on a muted chip, selectable; long values wrap at their blanks first. */
export function Code({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <code className={cn("select-text break-words rounded bg-surface-mute px-1 py-0.5 font-mono text-xs text-fg-default", className)}>
      {children}
    </code>
  );
}
