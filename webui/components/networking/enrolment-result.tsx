"use client";

import { Copy } from "lucide-react";
import { Code } from "@/components/ui/code";
import { copyWithToast } from "@/lib/clipboard";
import type { CreatedKey } from "@/lib/mesh";
import { keyUseText, localDateTime } from "@/lib/mesh-rules";

async function copy(text: string, what: string) {
  await copyWithToast(text, `Copied ${what}`);
}

function CopyBlock({ label, text, what, breakAnywhere }: { label: string; text: string; what: string; breakAnywhere?: boolean }) {
  return (
    <div className="space-y-1.5">
      <div className="flex items-center justify-between gap-2">
        <span className="text-sm font-medium text-fg-default">{label}</span>
        <button
          type="button"
          onClick={() => void copy(text, what)}
          aria-label={`Copy ${what}`}
          className="inline-flex h-7 items-center gap-1 rounded-md border border-line bg-surface px-2 text-xs font-medium text-foreground hover:bg-surface-mute focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
        >
          <Copy className="h-3.5 w-3.5" aria-hidden="true" />
          Copy
        </button>
      </div>
      <pre
        className={`select-text whitespace-pre-wrap rounded-md border border-line bg-surface-subtle px-3 py-2 font-mono text-xs text-fg-default ${breakAnywhere ? "break-all" : "break-words"}`}
      >
        {text}
      </pre>
    </div>
  );
}

/** The new key and the command that joins a device with it. */
export function EnrolmentResult({ titleId, created, onDone }: { titleId: string; created: CreatedKey; onDone: () => void }) {
  return (
    <div className="space-y-4">
      <h2 id={titleId} className="pr-8 text-h2 font-semibold text-fg-strong">
        Device enrollment key
      </h2>
      <p className="text-sm text-fg-muted">
        Run this on the new device to join the mesh as <Code>{created.user}</Code>. Key{" "}
        {created.expiration ? (
          <>
            expires <Code>{localDateTime(created.expiration)}</Code>
          </>
        ) : (
          "never expires"
        )}
        {keyUseText(created)}
      </p>
      <CopyBlock label="One-line install" text={created.install_cmd} what="install command" />
      <CopyBlock label="Pre-auth key (raw)" text={created.key} what="key" breakAnywhere />
      <div className="flex justify-end border-t border-line pt-4">
        <button
          type="button"
          onClick={onDone}
          className="h-9 rounded-md bg-emerald-700 px-3 text-sm font-medium text-white hover:bg-emerald-800 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
        >
          Done
        </button>
      </div>
    </div>
  );
}
