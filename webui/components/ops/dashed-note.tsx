import type { ReactNode } from "react";

/** What an empty section says, in a dashed box. */
export function DashedNote({ children }: { children: ReactNode }) {
  return <div className="rounded-xl border border-dashed border-line px-4 py-6 text-center text-sm text-fg-muted">{children}</div>;
}
