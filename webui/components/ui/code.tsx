import type { ReactNode } from "react";
import { cn } from "@/lib/cn";

/** A value the operator may copy or type: monospace on a muted chip, selectable. */
export function Code({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <code className={cn("select-text break-all rounded bg-surface-mute px-1 py-0.5 font-mono text-xs text-fg-default", className)}>
      {children}
    </code>
  );
}
