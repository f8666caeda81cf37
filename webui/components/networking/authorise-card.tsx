"use client";

import { KeyRound, TriangleAlert } from "lucide-react";
import { Code } from "@/components/ui/code";
import { cn } from "@/lib/cn";
import { needsCliSetup } from "@/lib/mesh-rules";

/** Asks for the 1Password unlock that gives the host API the mesh admin key. */
export function AuthoriseCard({
  account,
  busy,
  error,
  onAuthorise,
}: {
  account: string;
  busy: boolean;
  error: string | null;
  onAuthorise: () => void;
}) {
  return (
    <section aria-labelledby="authorise-title" className="rounded-xl border border-line bg-surface p-4 sm:p-6">
      <div className="flex items-start gap-3">
        <KeyRound className="mt-0.5 h-5 w-5 shrink-0 text-fg-error" aria-hidden="true" />
        <div className="min-w-0 space-y-3">
          <h2 id="authorise-title" className="text-h2 font-semibold text-fg-strong">
            Authorize 1Password CLI
          </h2>
          <p className="text-sm text-fg-muted">
            Vellmoor reads the mesh admin key from your 1Password vault (<Code>{account}</Code> account) on first use per server
            restart. Click below and 1Password will pop an <span className="font-medium text-fg-default">Authorize</span> dialog —
            click <span className="font-medium text-fg-default">Always Allow</span> so it doesn&apos;t ask again this session.
          </p>
          <button
            type="button"
            onClick={onAuthorise}
            disabled={busy}
            className={cn(
              "inline-flex h-9 items-center gap-1.5 rounded-md bg-emerald-700 px-3 text-sm font-medium text-white hover:bg-emerald-800",
              "focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500 disabled:cursor-wait disabled:opacity-60",
            )}
          >
            <KeyRound className={cn("h-4 w-4", busy && "animate-pulse")} aria-hidden="true" />
            {busy ? "Waiting for 1Password click…" : "Authorize 1Password"}
          </button>
          {busy && (
            <p className="text-xs text-fg-faint">
              The Authorize dialog may be behind another window — check the 1Password app. This call waits up to 90 seconds.
            </p>
          )}
          {error !== null && (needsCliSetup(error) ? <CliSetup /> : <ErrorBox text={error} />)}
        </div>
      </div>
    </section>
  );
}

function ErrorBox({ text }: { text: string }) {
  return (
    <pre
      role="alert"
      className="select-text whitespace-pre-wrap break-words rounded-md border border-error-500/40 bg-error-500/10 px-3 py-2 font-mono text-xs text-fg-error"
    >
      {text}
    </pre>
  );
}

function CliSetup() {
  const strong = "font-medium text-fg-default";
  return (
    <div role="alert" className="rounded-md border border-warning-500/40 bg-warning-500/10 px-3 py-2 text-sm">
      <div className="flex items-center gap-1.5 font-medium text-fg-warning">
        <TriangleAlert className="h-4 w-4" aria-hidden="true" />
        One-time setup needed
      </div>
      <ol className="mt-1.5 list-decimal space-y-0.5 pl-5 text-fg-muted">
        <li>Open the 1Password app</li>
        <li>
          1Password → <span className={strong}>Settings → Developer</span>
        </li>
        <li>
          Check <span className={strong}>Integrate with 1Password CLI</span>
        </li>
        <li>
          Come back and click <span className={strong}>Authorize 1Password</span> again
        </li>
      </ol>
    </div>
  );
}
