import { Network, ShieldCheck } from "lucide-react";
import { DashedNote } from "@/components/ops/dashed-note";
import { ProviderBadge } from "@/components/vm/provider-badge";
import type { CloudAsset } from "@/lib/clouds";
import { ResourceLogsPill } from "./resource-logs-pill";
import { SectionHeading } from "./section-heading";

const HEADINGS = ["Asset", "Public IP", "Region", "Resource logs", "Tailnet", "Managed"];

export function CyberAssetsSection({ assets }: { assets: CloudAsset[] | undefined }) {
  return (
    <section>
      <SectionHeading icon={ShieldCheck} title="Cyber monitoring — cloud assets" />
      {!assets || assets.length === 0 ? (
        <DashedNote>No cloud assets yet.</DashedNote>
      ) : (
        // Narrow screens scroll the table sideways, also from the keyboard.
        <div
          role="region"
          tabIndex={0}
          aria-label="Cloud assets"
          className="overflow-x-auto rounded-xl border border-line bg-surface focus-visible:outline-2 focus-visible:outline-brand-500"
        >
          <table className="w-full min-w-[640px] whitespace-nowrap text-left text-sm">
            <thead>
              <tr className="border-b border-line text-[11px] uppercase tracking-wide text-fg-subtle">
                {HEADINGS.map((h) => (
                  <th key={h} scope="col" className="px-4 py-2 font-medium">
                    {h}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {assets.map((a) => (
                <tr key={a.name} data-asset={a.name} className="border-b border-line last:border-0">
                  <td className="px-4 py-2">
                    <span className="flex items-center gap-2 font-medium text-fg-strong">
                      <ProviderBadge provider={a.provider} size={14} />
                      <span className="select-text">{a.name}</span>
                    </span>
                  </td>
                  <td className="px-4 py-2 font-mono text-xs text-fg-default select-text">{a.public_ip ?? "—"}</td>
                  <td className="px-4 py-2 text-fg-default">{a.region ?? "—"}</td>
                  <td className="px-4 py-2">
                    <ResourceLogsPill state={a.resource_logs} />
                  </td>
                  <td className="px-4 py-2">
                    {a.tailnet ? (
                      <span className="inline-flex items-center gap-1 text-emerald-700 dark:text-emerald-300">
                        <Network className="h-3.5 w-3.5" aria-hidden="true" />
                        on
                      </span>
                    ) : (
                      <span className="inline-flex items-center gap-1 text-fg-faint">
                        <Network className="h-3.5 w-3.5" aria-hidden="true" />
                        public
                      </span>
                    )}
                  </td>
                  <td className="px-4 py-2">
                    {a.managed ? (
                      <span className="inline-flex items-center gap-1 text-emerald-700 dark:text-emerald-300">
                        <ShieldCheck className="h-3.5 w-3.5" aria-hidden="true" />
                        SSH
                      </span>
                    ) : (
                      <span className="text-fg-faint">—</span>
                    )}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
}
