"use client";

import { Check, CircleArrowUp, Copy, Play, Sparkles, X } from "lucide-react";
import { useEffect, useId, useState, type RefObject } from "react";
import type { VmConsoleHandle } from "@/components/console/vm-console";
import { ModalDialog } from "@/components/ui/modal-dialog";
import { copyWithToast } from "@/lib/clipboard";
import { cn } from "@/lib/cn";
import { AGENT_INSTALL_COMMAND } from "@/lib/deployment";
import { useAgentStatus } from "@/lib/swr/use-agent-status";
import { toast } from "@/lib/toast";
import type { AgentStatus } from "@/lib/vm";
import { agentBannerFor, agentVersions, type AgentBanner as Kind } from "@/lib/vm-detail";

const looks: Record<Kind, { box: string; icon: string; button: string }> = {
  update: {
    box: "border-warning-500/30 bg-warning-500/5",
    icon: "text-fg-warning",
    // Dark text on the light warning colour, white on the dark one: both read at 4.5:1 or better.
    button: "bg-warning-500 text-gray-900 hover:bg-warning-700 hover:text-white active:bg-warning-700 active:text-white",
  },
  install: {
    box: "border-brand-500/30 bg-brand-500/5",
    icon: "text-fg-brand",
    button: "bg-brand-600 text-white hover:bg-brand-700 active:bg-brand-800",
  },
};

const buttonBase =
  "inline-flex h-8 shrink-0 items-center justify-center gap-1.5 rounded-md px-3 text-sm font-medium transition-colors focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500";

function InstallDialog({
  kind,
  vm,
  status,
  console: consoleRef,
  onClose,
}: {
  kind: Kind;
  vm: string;
  status: AgentStatus;
  console: RefObject<VmConsoleHandle | null>;
  onClose: () => void;
}) {
  const [copied, setCopied] = useState(false);
  const titleId = useId();

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 2500);
    return () => clearTimeout(timer);
  }, [copied]);

  const copy = async () => {
    if (await copyWithToast(AGENT_INSTALL_COMMAND, "Install command copied. Paste it in the VM's console.")) setCopied(true);
  };

  const run = () => {
    if (!consoleRef.current?.runCommand(AGENT_INSTALL_COMMAND)) {
      toast.warn("Console isn't connected yet — try Copy + paste, or expand the Console card first.");
      return;
    }
    toast.ok(
      kind === "update"
        ? `Updating VellMoor Host on ${vm} — banner clears once the manifest catches up.`
        : `Sent install command to ${vm}'s console.`,
    );
    onClose();
  };

  return (
    <ModalDialog labelledBy={titleId} onClose={onClose}>
      <h2 id={titleId} className="text-h2 font-semibold text-fg-strong">
        {kind === "update" ? "Update" : "Install"} VellMoor Host on <span className="font-mono break-all">{vm}</span>?
      </h2>
      <p className="mt-2 text-sm text-fg-muted">
        {kind === "update"
          ? `Re-runs the installer (${agentVersions(status)}). The roles all have idempotent check.sh; anything already at-version is a no-op. Watch the output in the VM console.`
          : "This will run the following command in the VM's serial console so you can watch the output. It's idempotent; safe to re-run."}
      </p>
      <pre className="mt-3 max-h-48 overflow-auto whitespace-pre-wrap break-all rounded-md border border-line bg-surface-subtle p-3 font-mono text-xs text-fg-default select-text">
        {AGENT_INSTALL_COMMAND}
      </pre>
      <div className="mt-4 flex flex-wrap justify-end gap-2">
        <button
          type="button"
          onClick={onClose}
          className="inline-flex h-8 items-center rounded-md px-3 text-sm font-medium text-fg-muted hover:bg-surface-mute hover:text-foreground focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
        >
          Cancel
        </button>
        <button
          type="button"
          onClick={() => void copy()}
          className="inline-flex h-8 items-center gap-1.5 rounded-md border border-line bg-surface px-3 text-sm font-medium text-foreground hover:border-brand-500 hover:text-fg-brand focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
        >
          {copied ? <Check className="h-4 w-4" aria-hidden="true" /> : <Copy className="h-4 w-4" aria-hidden="true" />}
          {copied ? "Copied" : "Copy"}
        </button>
        <button type="button" onClick={run} className={cn(buttonBase, looks[kind].button)}>
          <Play className="h-4 w-4" aria-hidden="true" />
          {kind === "update" ? "Update on VM" : "Run on VM"}
        </button>
      </div>
    </ModalDialog>
  );
}

/** Offers to install the host agent in a VM that lacks it, or to update an old one. */
export function AgentBanner({ vm, console: consoleRef }: { vm: string; console: RefObject<VmConsoleHandle | null> }) {
  const status = useAgentStatus(vm);
  const [dismissed, setDismissed] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);
  const kind = agentBannerFor(status);
  if (dismissed || kind === null || status === undefined) return null;

  const look = looks[kind];
  const Icon = kind === "update" ? CircleArrowUp : Sparkles;
  const word = kind === "update" ? "Update" : "Install";
  return (
    <div className={cn("flex items-center gap-3 rounded-lg border px-4 py-3", look.box)} data-agent-banner={kind}>
      <Icon className={cn("h-5 w-5 shrink-0", look.icon)} aria-hidden="true" />
      <div className="min-w-0 flex-1 text-sm">
        <p className="text-fg-default">
          {kind === "update" ? "VellMoor Host update for " : "VellMoor Host is missing on "}
          <code className="rounded bg-surface-mute px-1 font-mono text-xs break-all">{vm}</code>
          {kind === "update" && <span className="ml-1 text-xs text-fg-muted">({agentVersions(status)})</span>}
        </p>
        <p className="mt-0.5 text-xs text-fg-muted">
          {kind === "update" ? "Idempotent installer; safe to re-run." : "New clones auto-install this now; run once for older VMs."}
        </p>
      </div>
      <button type="button" aria-label={word} onClick={() => setDialogOpen(true)} className={cn(buttonBase, look.button)}>
        <Play className="h-4 w-4" aria-hidden="true" />
        <span className="max-[429px]:hidden">{word}</span>
      </button>
      <button
        type="button"
        aria-label="Dismiss"
        title="Dismiss"
        onClick={() => setDismissed(true)}
        className="inline-flex h-8 w-8 shrink-0 items-center justify-center rounded-md text-fg-muted hover:bg-surface-mute hover:text-foreground focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
      >
        <X className="h-4 w-4" aria-hidden="true" />
      </button>
      {dialogOpen && (
        <InstallDialog kind={kind} vm={vm} status={status} console={consoleRef} onClose={() => setDialogOpen(false)} />
      )}
    </div>
  );
}
