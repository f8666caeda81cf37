"use client";

import { Check, Cloud, HardDrive, KeyRound, Plus, Trash2 } from "lucide-react";
import { useId, useState, type FormEvent, type ReactNode } from "react";
import { inputClass } from "@/components/create/form-field";
import { Button } from "@/components/ui/button";
import { Card } from "@/components/ui/card";
import { Code } from "@/components/ui/code";
import { api } from "@/lib/api";
import { messageOf } from "@/lib/clipboard";
import { cn } from "@/lib/cn";
import { readAddedCredential } from "@/lib/settings-answers";
import { credentialProblem, credentialTargets, onePasswordState } from "@/lib/settings-rules";
import { useCredentialStatus } from "@/lib/swr/use-credential-status";
import { CREDENTIALS_KEY, useCredentials } from "@/lib/swr/use-credentials";
import { useWrite } from "@/lib/swr/use-write";
import { toast } from "@/lib/toast";

function StatusBox({ icon: Icon, title, good, state, children }: { icon: typeof Cloud; title: string; good: boolean; state: string; children: ReactNode }) {
  return (
    <div className="min-w-0 rounded-lg border border-line bg-surface-subtle p-3">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <span className="flex items-center gap-1.5 text-sm font-medium text-fg-default">
          <Icon className="h-4 w-4 text-fg-subtle" aria-hidden="true" />
          {title}
        </span>
        <span className={cn("inline-flex items-center gap-1 text-xs font-medium", good ? "text-fg-success" : "text-fg-error")}>
          {good && <Check className="h-3.5 w-3.5" aria-hidden="true" />}
          {state}
        </span>
      </div>
      <p className="mt-1.5 text-xs text-fg-muted">{children}</p>
    </div>
  );
}

function Marker({ on, children }: { on: boolean; children: string }) {
  return (
    <span
      title={on ? `stored in ${children}` : `not in ${children}`}
      className={cn("rounded px-1.5 py-0.5 font-mono text-[10px]", on ? "bg-emerald-500/15 text-emerald-800 dark:text-emerald-300" : "text-fg-faint")}
    >
      {children}
    </span>
  );
}

/** The credentials vault: where secrets can go, which are stored, and a form to add one. */
export function CredentialsCard() {
  const status = useCredentialStatus();
  const list = useCredentials();
  const write = useWrite();
  const id = useId();
  const [name, setName] = useState("");
  const [secret, setSecret] = useState("");
  const [notes, setNotes] = useState("");
  const [adding, setAdding] = useState(false);

  const add = async (e: FormEvent) => {
    e.preventDefault();
    if (adding || !status) return;
    const problem = credentialProblem(name, secret);
    if (problem) {
      toast.error(problem);
      return;
    }
    const asked = name.trim();
    const body = { name: asked, secret, notes };
    // The secret leaves the page's state with the request, whatever the answer.
    setSecret("");
    setAdding(true);
    const result = await write({ action: "Add", call: () => api.addCredential(body), revalidate: [CREDENTIALS_KEY], onFailure: "quiet" });
    setAdding(false);
    if (!result.ok) {
      toast.error(messageOf(result.error));
      return;
    }
    const added = readAddedCredential(result.value, asked);
    toast.ok(`Added "${added.name}" — gnome=${added.results.gnome}, op=${added.results.op}`);
    setName("");
    setNotes("");
  };

  const remove = async (credential: string) => {
    if (!window.confirm(`Delete credential "${credential}" from both backends?`)) return;
    const result = await write({ action: "Delete", call: () => api.deleteCredential(credential), revalidate: [CREDENTIALS_KEY], onFailure: "quiet" });
    if (result.ok) toast.ok(`Deleted "${credential}".`);
    else toast.error(messageOf(result.error));
  };

  const op = status?.onepassword;
  return (
    <Card
      title="Credentials"
      description="One vault, mirrored to GNOME Keyring (Seahorse) and 1Password. Used for QEMU console passwords and any other secret a managed VM needs."
    >
      <div className="space-y-5">
        <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
          <StatusBox icon={HardDrive} title="GNOME Keyring" good={status?.gnome_keyring ?? false} state={status?.gnome_keyring ? "ready" : "not installed"}>
            Local, encrypted-at-rest. Browse in Seahorse under &quot;vellmoor-credential&quot;.
          </StatusBox>
          <StatusBox icon={Cloud} title="1Password" good={op?.signed_in ?? false} state={onePasswordState(op)}>
            {op?.signed_in ? (
              <>
                Account <Code>{op.account ?? ""}</Code>, vault <Code>{op.vault ?? ""}</Code>.
              </>
            ) : (
              <>
                Install <Code>op</Code> CLI and run <Code>op signin</Code> on this host.
              </>
            )}
          </StatusBox>
        </div>

        <div>
          <h3 className="text-sm font-medium text-fg-default">Stored ({list?.length ?? 0})</h3>
          {list && list.length > 0 ? (
            <ul className="mt-2 divide-y divide-line rounded-lg border border-line">
              {list.map((c) => (
                <li key={c.name} className="flex items-center gap-2 px-3 py-1.5">
                  <KeyRound className="h-4 w-4 shrink-0 text-fg-subtle" aria-hidden="true" />
                  <span className="min-w-0 flex-1 select-text truncate font-mono text-sm text-fg-default" title={c.name}>
                    {c.name}
                  </span>
                  <Marker on={c.gnome}>gnome</Marker>
                  <Marker on={c.op}>1pw</Marker>
                  <button
                    type="button"
                    title="Delete from both backends"
                    aria-label={`Delete ${c.name} from both backends`}
                    onClick={() => void remove(c.name)}
                    className="rounded p-1.5 text-fg-muted hover:bg-surface-mute hover:text-fg-error focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-brand-500"
                  >
                    <Trash2 className="h-4 w-4" aria-hidden="true" />
                  </button>
                </li>
              ))}
            </ul>
          ) : (
            <div className="mt-2 rounded-lg border border-dashed border-line px-3 py-4 text-center text-sm text-fg-muted">No credentials stored yet.</div>
          )}
        </div>

        <form onSubmit={add} aria-labelledby={`${id}-add`} className="space-y-3 rounded-lg border border-line p-3">
          <h3 id={`${id}-add`} className="text-sm font-medium text-fg-default">
            + Add credential
          </h3>
          <div className="grid grid-cols-1 gap-2 sm:grid-cols-3">
            <input
              aria-label="Credential name"
              className={`${inputClass} font-mono`}
              placeholder="name (e.g. qemu-console-tollhaven)"
              value={name}
              autoComplete="off"
              spellCheck={false}
              onChange={(e) => setName(e.target.value)}
            />
            <input
              aria-label="Secret"
              type="password"
              className={`${inputClass} font-mono`}
              placeholder="secret"
              value={secret}
              autoComplete="off"
              onChange={(e) => setSecret(e.target.value)}
            />
            <input
              aria-label="Notes"
              className={inputClass}
              placeholder="notes (optional)"
              value={notes}
              onChange={(e) => setNotes(e.target.value)}
            />
          </div>
          <div className="flex flex-wrap items-center justify-between gap-2">
            <span className="text-xs text-fg-muted">Written to {credentialTargets(status)}.</span>
            {/* The word stays at every width: a lone plus in a form says too little. */}
            <Button type="submit" variant="primary" size="sm" disabled={adding || !status}>
              <span className="inline-flex items-center gap-1.5">
                <Plus className="h-4 w-4 shrink-0" aria-hidden="true" />
                Add
              </span>
            </Button>
          </div>
        </form>
      </div>
    </Card>
  );
}
