import { TriangleAlert } from "lucide-react";
import { Code } from "@/components/ui/code";

/** The node poll failed and no peers are known. */
export function UnreachableCard({ host, detail }: { host: string; detail: string }) {
  return (
    <section role="alert" aria-labelledby="unreachable-title" className="rounded-xl border border-error-500/40 bg-surface p-4 sm:p-6">
      <div className="flex items-start gap-3">
        <TriangleAlert className="mt-0.5 h-5 w-5 shrink-0 text-fg-error" aria-hidden="true" />
        <div className="min-w-0 space-y-2">
          <h2 id="unreachable-title" className="text-h2 font-semibold text-fg-strong">
            Mesh control plane unreachable
          </h2>
          <p className="text-sm text-fg-muted">
            Couldn&apos;t reach <Code>{host}</Code> on the last poll. The panel will keep retrying every 10 s.
          </p>
          <p className="select-text break-words font-mono text-xs text-fg-faint">{detail}</p>
        </div>
      </div>
    </section>
  );
}
