"use client";

import { ArrowLeft } from "lucide-react";
import Link from "next/link";
import { Skeleton } from "@/components/ui/skeleton";
import { RebootedBadge } from "@/components/vm/rebooted-badge";
import { StateBadge } from "@/components/vm/state-badge";
import type { VmRecord } from "@/lib/vm";
import { cloudProviderOf, vmDisplayName } from "@/lib/vm-rules";
import { ActionBar } from "./action-bar";
import { FactsLine } from "./facts-line";
import { NotesEditor } from "./notes-editor";
import { ProviderLink } from "./provider-link";

/** The page's heading with the VM's badges, notes, power buttons (or provider link) and facts. */
export function VmHeader({ name, vm }: { name: string; vm: VmRecord | undefined }) {
  const provider = vm ? cloudProviderOf(vm) : null;
  const titled = Boolean(vm?.title?.trim());
  return (
    <header className="group/header space-y-2">
      <div className="flex flex-wrap items-center gap-x-2 gap-y-2">
        <Link
          href="/"
          title="Back to all VMs"
          className="inline-flex h-8 shrink-0 items-center gap-1 rounded-md border border-line bg-surface px-2 text-sm text-fg-muted hover:border-brand-500 hover:text-fg-brand focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
        >
          <ArrowLeft className="h-4 w-4" aria-hidden="true" />
          Back
        </Link>
        <h1 title={titled ? name : undefined} className="min-w-0 truncate text-h1 font-semibold text-fg-strong select-text">
          {vm ? vmDisplayName(vm) : name}
        </h1>
        {vm ? (
          <>
            {/* Together, so that the notes button, unseen until the header is hovered, never wraps onto a line of its own. */}
            <div className="flex items-center gap-2">
              <StateBadge state={vm.state} />
              <RebootedBadge lastRebootAt={vm.last_reboot_at} />
              {vm.is_template && (
                <span className="rounded-full bg-surface-mute px-2 py-0.5 text-xs font-medium text-fg-default ring-1 ring-inset ring-line">
                  template
                </span>
              )}
              <NotesEditor vm={vm} />
            </div>
            <div className="basis-full min-[520px]:ml-auto min-[520px]:basis-auto">
              {provider ? vm.cloud_url ? <ProviderLink provider={provider} url={vm.cloud_url} /> : null : <ActionBar vm={vm} />}
            </div>
          </>
        ) : (
          <Skeleton className="h-6 w-20 rounded-full" />
        )}
      </div>
      {vm ? (
        <FactsLine vm={vm} />
      ) : (
        <div className="flex gap-4 min-[520px]:pl-[4.5rem]" aria-hidden="true">
          <Skeleton className="h-4 w-16" />
          <Skeleton className="h-4 w-16" />
          <Skeleton className="h-4 w-24" />
        </div>
      )}
    </header>
  );
}
