"use client";

import { Check, ExternalLink, Plus } from "lucide-react";
import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { inputClass } from "@/components/create/form-field";
import { ProviderBadge } from "@/components/vm/provider-badge";
import { api } from "@/lib/api";
import { readAddedAccount, readTokenCheck } from "@/lib/cloud-answers";
import {
  addedText,
  canAddAccount,
  emptyAddAccountForm,
  newAccountRequest,
  rejectedText,
  validLine,
  type AddAccountForm,
} from "@/lib/cloud-rules";
import type { TokenCheck } from "@/lib/clouds";
import { cn } from "@/lib/cn";
import { DIGITALOCEAN_TOKEN_PREFIX, DIGITALOCEAN_TOKENS_URL } from "@/lib/deployment";
import { useWrite } from "@/lib/swr/use-write";
import { toast } from "@/lib/toast";
import { DoButton } from "./do-button";

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

function Field({ id, label, children }: { id: string; label: string; children: ReactNode }) {
  return (
    <div className="min-w-0">
      <label htmlFor={id} className="block text-xs font-medium text-fg-default">
        {label}
      </label>
      <div className="mt-1">{children}</div>
    </div>
  );
}

/** "Add account": a button, or the panel that connects a DigitalOcean account. */
export function AddAccountControl({ revalidate }: { revalidate: readonly string[] }) {
  const [open, setOpen] = useState(false);
  const [form, setForm] = useState<AddAccountForm>(emptyAddAccountForm);
  const [check, setCheck] = useState<TokenCheck | null>(null);
  const [validating, setValidating] = useState(false);
  const [adding, setAdding] = useState(false);
  const write = useWrite();
  const id = useId();
  // The opener is replaced by the panel and back: the focus follows, so a
  // keyboard user is never dropped at the top of the page.
  const opener = useRef<HTMLButtonElement>(null);
  const wasOpen = useRef(false);
  useEffect(() => {
    if (wasOpen.current && !open) opener.current?.focus();
    wasOpen.current = open;
  }, [open]);

  const edit = (field: keyof AddAccountForm, value: string) => {
    setForm((f) => ({ ...f, [field]: value }));
    // A check is about the token it was made for.
    if (field === "token") setCheck(null);
  };
  const close = () => {
    setForm(emptyAddAccountForm());
    setCheck(null);
    setOpen(false);
  };

  const validate = async () => {
    setValidating(true);
    const result = await write({
      action: "Validate",
      call: () => api.cloudValidate({ token: form.token.trim() }),
      onFailure: "quiet",
    });
    setValidating(false);
    if (!result.ok) {
      toast.error(messageOf(result.error));
      return;
    }
    const answer = readTokenCheck(result.value);
    if (answer.ok) setCheck(answer);
    else toast.error(rejectedText(answer));
  };

  const add = async () => {
    if (!canAddAccount(form)) {
      toast.error("Label and token are required");
      return;
    }
    const request = newAccountRequest(form);
    setAdding(true);
    const result = await write({
      action: "Add account",
      call: () => api.cloudAddAccount(request),
      revalidate,
      onFailure: "quiet",
    });
    setAdding(false);
    if (!result.ok) {
      toast.error(messageOf(result.error));
      return;
    }
    toast.ok(addedText(request.label, readAddedAccount(result.value).droplets));
    close();
  };

  if (!open) {
    return (
      <DoButton ref={opener} icon={Plus} onClick={() => setOpen(true)}>
        Add account
      </DoButton>
    );
  }

  return (
    <section
      aria-label="Connect DigitalOcean"
      onKeyDown={(e) => {
        if (e.key === "Escape") close();
      }}
      className="w-full rounded-xl border border-[#0069FF]/60 bg-surface p-4 shadow-sm"
    >
      <div className="flex flex-wrap items-center justify-between gap-2">
        <h3 className="flex items-center gap-2 text-sm font-semibold text-fg-strong">
          <ProviderBadge provider="digitalocean" size={16} />
          Connect DigitalOcean
        </h3>
        <a
          href={DIGITALOCEAN_TOKENS_URL}
          target="_blank"
          rel="noopener noreferrer"
          className="inline-flex items-center gap-1 rounded text-xs font-medium text-[#004BB7] hover:underline focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-[#0069FF] dark:text-[#579CFF]"
        >
          Get a token
          <ExternalLink className="h-3.5 w-3.5" aria-hidden="true" />
        </a>
      </div>
      <div className="mt-4 grid grid-cols-1 gap-3 sm:grid-cols-2">
        <Field id={`${id}-label`} label="Account label">
          <input
            id={`${id}-label`}
            autoFocus
            className={inputClass}
            placeholder="e.g. staging"
            value={form.label}
            onChange={(e) => edit("label", e.target.value)}
          />
        </Field>
        <Field id={`${id}-user`} label="SSH user">
          <input
            id={`${id}-user`}
            className={inputClass}
            placeholder="root"
            value={form.sshUser}
            onChange={(e) => edit("sshUser", e.target.value)}
          />
        </Field>
        <div className="sm:col-span-2">
          <Field id={`${id}-token`} label="API token">
            <div className="flex gap-2">
              <input
                id={`${id}-token`}
                type="password"
                autoComplete="off"
                spellCheck={false}
                className={cn(inputClass, "font-mono")}
                placeholder={`${DIGITALOCEAN_TOKEN_PREFIX}…`}
                value={form.token}
                onChange={(e) => edit("token", e.target.value)}
                aria-describedby={check ? `${id}-valid` : undefined}
              />
              <DoButton
                icon={Check}
                tone="plain"
                busy={validating}
                disabled={form.token.trim() === ""}
                onClick={() => void validate()}
              >
                Validate
              </DoButton>
            </div>
            {check && (
              <p id={`${id}-valid`} role="status" className="mt-1 text-xs font-medium text-emerald-700 dark:text-emerald-300">
                {validLine(check)}
              </p>
            )}
          </Field>
        </div>
        <div className="sm:col-span-2">
          <Field id={`${id}-key`} label="SSH key path (optional — enables console + resource logs)">
            <input
              id={`${id}-key`}
              className={cn(inputClass, "font-mono")}
              placeholder="~/.ssh/id_ed25519"
              spellCheck={false}
              value={form.sshKey}
              onChange={(e) => edit("sshKey", e.target.value)}
            />
          </Field>
        </div>
      </div>
      <div className="mt-4 flex flex-wrap justify-end gap-2">
        <DoButton tone="plain" onClick={close}>
          Cancel
        </DoButton>
        <DoButton icon={Plus} busy={adding} disabled={!canAddAccount(form)} onClick={() => void add()}>
          Add account
        </DoButton>
      </div>
    </section>
  );
}
