"use client";

import { KeyRound } from "lucide-react";
import { DashedNote } from "@/components/ops/dashed-note";
import { api } from "@/lib/api";
import { removedText } from "@/lib/cloud-rules";
import type { CloudAccount } from "@/lib/clouds";
import { useWrite } from "@/lib/swr/use-write";
import { toast } from "@/lib/toast";
import { AccountCard } from "./account-card";
import { AddAccountControl } from "./add-account-control";
import { SectionHeading } from "./section-heading";

export function AccountsSection({ accounts, revalidate }: { accounts: CloudAccount[] | undefined; revalidate: readonly string[] }) {
  const write = useWrite();
  const remove = async (label: string) => {
    const result = await write({ action: "Remove", call: () => api.cloudRemoveAccount(label), revalidate, onFailure: "quiet" });
    if (result.ok) toast.ok(removedText(label));
    else toast.error(result.error instanceof Error ? result.error.message : String(result.error));
  };

  return (
    <section>
      <SectionHeading icon={KeyRound} title="Accounts" aside={<AddAccountControl revalidate={revalidate} />} />
      {accounts && accounts.length > 0 ? (
        <div className="grid grid-cols-1 gap-3 md:grid-cols-2 xl:grid-cols-3">
          {accounts.map((a) => (
            <AccountCard key={`${a.provider}:${a.label}`} account={a} onRemove={remove} />
          ))}
        </div>
      ) : (
        <DashedNote>
          No cloud accounts yet — click <strong className="font-semibold text-fg-default">Add account</strong> to paste a
          DigitalOcean token (or drop a <code className="font-mono text-xs">*.env</code> into{" "}
          <code className="font-mono text-xs">~/.config/digitalocean/</code>).
        </DashedNote>
      )}
    </section>
  );
}
