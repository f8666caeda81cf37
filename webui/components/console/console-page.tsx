"use client";

import { Copy } from "lucide-react";
import { useSearchParams } from "next/navigation";
import { copyWithToast } from "@/lib/clipboard";
import { useVm } from "@/lib/swr/use-vm";
import { useDocumentTitle } from "@/lib/use-document-title";
import { VmConsole } from "./vm-console";

/** "/console?name=<vm>": one VM's serial console filling a window of its own. */
export function ConsolePage() {
  const name = useSearchParams().get("name") ?? "";
  useDocumentTitle(name ? `${name} · vellmoor` : "console · vellmoor");
  if (!name) return <p className="text-sm text-fg-muted">No VM specified.</p>;
  return <StandaloneConsole name={name} />;
}

function StandaloneConsole({ name }: { name: string }) {
  const { data: vm } = useVm(name, 5_000);
  const ip = vm?.ip ?? null;

  return (
    // Above the frame's header and footer: this page is the whole window.
    <div className="fixed inset-0 z-50 flex flex-col gap-2 bg-background p-3">
      <div className="flex min-w-0 items-center justify-between gap-3">
        <span title={name} className="min-w-0 truncate font-mono text-xs text-fg-muted">
          {name}
        </span>
        <div className="flex shrink-0 items-center gap-2">
          <button
            type="button"
            disabled={!ip}
            onClick={ip ? () => void copyWithToast(ip, `Copied ${ip} to clipboard.`) : undefined}
            title={ip ? `Copy ${ip} to clipboard (for SSH)` : "IP not yet known — guest agent reports it shortly after boot"}
            className="inline-flex items-center gap-1.5 rounded-md border border-line bg-surface px-2 py-1 font-mono text-xs text-fg-default hover:border-brand-500 hover:text-fg-brand focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500 disabled:cursor-not-allowed disabled:opacity-60 disabled:hover:border-line disabled:hover:text-fg-default"
          >
            <Copy className="h-3 w-3" aria-hidden="true" />
            {ip ? `copy ${ip}` : "ip pending…"}
          </button>
          <button
            type="button"
            onClick={() => window.close()}
            className="rounded px-1.5 py-1 text-xs text-fg-muted hover:text-foreground focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
          >
            close
          </button>
        </div>
      </div>
      <VmConsole vm={name} fillHeight showActions={false} />
    </div>
  );
}
