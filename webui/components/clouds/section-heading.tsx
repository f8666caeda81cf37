import type { LucideIcon } from "lucide-react";
import type { ReactNode } from "react";

/** A small upper-case section heading with its icon, and what sits on its right. */
export function SectionHeading({ icon: Icon, title, aside }: { icon: LucideIcon; title: string; aside?: ReactNode }) {
  return (
    <div className="mb-3 flex flex-wrap items-center justify-between gap-2">
      <h2 className="flex items-center gap-2 text-xs font-semibold uppercase tracking-wide text-fg-subtle">
        <Icon className="h-4 w-4" aria-hidden="true" />
        {title}
      </h2>
      {aside}
    </div>
  );
}
