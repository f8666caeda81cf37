"use client";

import { Trash2 } from "lucide-react";
import type { CSSProperties } from "react";
import { IconButton } from "@/components/ui/icon-button";
import { ProviderBadge } from "@/components/vm/provider-badge";
import { cloudProviders } from "@/lib/cloud-providers";
import { sshKeyText } from "@/lib/cloud-rules";
import type { CloudAccount } from "@/lib/clouds";
import { cn } from "@/lib/cn";
import { shown } from "@/lib/fields";

function Figure({ label, value, className }: { label: string; value: string; className?: string }) {
  return (
    <div className="text-center">
      <div className={cn("text-lg font-semibold tabular-nums text-fg-strong", className)}>{value}</div>
      <div className="text-[10px] font-medium uppercase tracking-wide text-fg-subtle">{label}</div>
    </div>
  );
}

export function AccountCard({ account, onRemove }: { account: CloudAccount; onRemove: (label: string) => Promise<void> }) {
  const p = cloudProviders[account.provider];
  const key = sshKeyText(account.ssh_key_present);
  return (
    <article
      data-account={account.label}
      className="rounded-xl border p-4"
      style={{ borderColor: `rgba(${p.rgb},0.4)`, background: `rgba(${p.rgb},0.06)` } as CSSProperties}
    >
      <div className="flex items-start justify-between gap-2">
        <div className="flex min-w-0 items-center gap-2">
          <ProviderBadge provider={account.provider} size={18} />
          <div className="min-w-0">
            <h3 className="truncate text-sm font-semibold text-fg-strong select-text" title={account.label}>
              {account.label}
            </h3>
            <p
              className="text-xs font-medium text-[color:var(--provider-text)] dark:text-[color:var(--provider-text-dark)]"
              style={{ "--provider-text": p.text.light, "--provider-text-dark": p.text.dark } as CSSProperties}
            >
              {p.short}
            </p>
          </div>
        </div>
        {account.managed && (
          <IconButton icon={Trash2} label="Remove this account" tone="danger" onClick={() => onRemove(account.label)} />
        )}
      </div>
      <div className="mt-4 grid grid-cols-3 gap-2">
        <Figure label="VMs" value={shown(account.instances)} />
        <Figure label="Running" value={shown(account.running)} />
        <Figure
          label="SSH key"
          value={key.text}
          className={key.tone === "ok" ? "text-emerald-700 dark:text-emerald-300" : "text-amber-700 dark:text-amber-300"}
        />
      </div>
    </article>
  );
}
