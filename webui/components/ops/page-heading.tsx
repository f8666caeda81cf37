import type { ReactNode } from "react";

/** An operations page's heading, its one-line description, and what sits on the right. */
export function PageHeading({ title, description, aside }: { title: ReactNode; description: ReactNode; aside?: ReactNode }) {
  return (
    <div className="flex flex-wrap items-start justify-between gap-3">
      <div className="min-w-0 flex-1 basis-72">
        <h1 className="text-h1 font-semibold text-fg-strong">{title}</h1>
        <p className="mt-0.5 text-sm text-fg-muted">{description}</p>
      </div>
      {aside !== undefined && <div className="flex shrink-0 items-center gap-2">{aside}</div>}
    </div>
  );
}
