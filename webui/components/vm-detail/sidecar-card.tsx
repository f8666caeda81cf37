"use client";

import type { ReactNode } from "react";
import { MISSING, shown } from "@/lib/fields";
import { useSidecarStatus } from "@/lib/swr/use-sidecar-status";
import { nowSeconds } from "@/lib/vm-widgets";

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

function Fact({ label, children, mono }: { label: string; children: ReactNode; mono?: boolean }) {
  return (
    <div className="min-w-0">
      <dt className="text-[11px] uppercase tracking-wide text-fg-muted">{label}</dt>
      <dd className={mono ? "truncate font-mono text-xs text-fg-default select-text" : "text-sm text-fg-default"}>{children}</dd>
    </div>
  );
}

/** The mesh sidecar of an infrastructure VM: healthy with its figures, or unreachable with the reason. */
export function SidecarCard() {
  const { data, error, isLoading } = useSidecarStatus(true);

  if (isLoading && data === undefined && error === undefined) {
    return <p className="rounded-lg border border-line bg-surface-subtle px-4 py-3 text-sm text-fg-muted">loading sidecar status…</p>;
  }
  if (data === undefined || !data.available) {
    const reason = data?.reason ?? (error !== undefined ? messageOf(error) : "no response");
    return (
      <div className="rounded-lg border border-[rgba(239,68,68,0.40)] bg-[rgba(239,68,68,0.06)] px-4 py-3" data-sidecar="unreachable">
        <p className="text-sm font-semibold text-[rgb(185,28,28)] dark:text-[rgb(252,165,165)]">sidecar unreachable</p>
        <p className="mt-0.5 text-xs text-fg-muted select-text">{reason}</p>
      </div>
    );
  }
  const age = data.ts === undefined ? MISSING : `${Math.max(0, Math.round(nowSeconds() - data.ts))}s ago`;
  return (
    <div
      className="rounded-lg border border-[rgba(126,34,206,0.45)] bg-[linear-gradient(135deg,rgba(126,34,206,0.10),rgba(126,34,206,0.03))] px-4 py-3 dark:bg-[linear-gradient(135deg,rgba(168,85,247,0.14),rgba(168,85,247,0.05))]"
      data-sidecar="healthy"
    >
      <div className="flex items-center justify-between gap-3">
        <p className="flex items-center gap-2 text-sm font-semibold text-fg-strong">
          <span aria-hidden="true" className="h-2 w-2 rounded-full bg-emerald-500" />
          sidecar healthy
        </p>
        <span className="text-xs text-fg-muted">{age}</span>
      </div>
      <dl className="mt-2 grid grid-cols-2 gap-x-4 gap-y-2">
        <Fact label="users">{shown(data.users_count)}</Fact>
        <Fact label="nodes">{shown(data.nodes_count)}</Fact>
        <Fact label="user namespace" mono>
          {shown(data.default_user_namespace)}
        </Fact>
        <Fact label="headscale URL" mono>
          {shown(data.headscale_url)}
        </Fact>
      </dl>
    </div>
  );
}
