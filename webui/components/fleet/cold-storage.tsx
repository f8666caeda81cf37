import Link from "next/link";
import { memo } from "react";
import type { VmRecord } from "@/lib/vm";
import { vmDisplayName, vmHref } from "@/lib/vm-rules";
import { fleetKey } from "./fleet-key";

/** The archived records, in a closed disclosure. */
export const ColdStorage = memo(function ColdStorage({ vms }: { vms: readonly VmRecord[] }) {
  return (
    <details className="group rounded-lg border border-line bg-surface">
      <summary className="cursor-pointer select-none px-3 py-2 text-[10px] font-medium uppercase tracking-wide text-fg-muted focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500">
        ❄ Cold Storage ({vms.length})
      </summary>
      <ul className="space-y-2 px-3 pb-3">
        {vms.map((vm) => {
          const m = vm.cold_storage_meta;
          return (
            <li key={fleetKey(vm)} className="rounded-md border border-line p-2 text-sm">
              <div className="flex min-w-0 items-center justify-between gap-2">
                <Link href={vmHref(vm)} className="min-w-0 truncate font-medium text-fg-strong hover:underline">
                  {vmDisplayName(vm)}
                </Link>
                <span className="shrink-0 text-[10px] uppercase tracking-wide text-fg-subtle">{vm.state ?? ""}</span>
              </div>
              {m?.reason && <p className="mt-0.5 text-xs text-fg-muted">{m.reason}</p>}
              {m && (m.archived || m.dataUsedGB !== undefined || m.reviveCmd) && (
                <p className="mt-0.5 text-[11px] text-fg-subtle">
                  {m.archived && `archived ${m.archived} · `}
                  {m.dataUsedGB !== undefined && `${m.dataUsedGB} G data · `}
                  {m.reviveCmd && <code className="select-text break-all rounded bg-surface-mute px-1 font-mono">{m.reviveCmd}</code>}
                </p>
              )}
            </li>
          );
        })}
      </ul>
    </details>
  );
});
