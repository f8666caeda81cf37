import { ExternalLink } from "lucide-react";
import type { CSSProperties, ReactNode } from "react";
import { ProviderBadge } from "@/components/vm/provider-badge";
import type { CloudProvider } from "@/lib/cloud-providers";
import { shown } from "@/lib/fields";
import type { VmRecord } from "@/lib/vm";

function Fact({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="min-w-0">
      <dt className="text-[11px] uppercase tracking-wide text-fg-muted">{label}</dt>
      <dd className="truncate text-sm text-fg-default">{children}</dd>
    </div>
  );
}

/** What the host knows of a public cloud instance. */
export function CloudInstanceCard({ vm, provider }: { vm: VmRecord; provider: CloudProvider }) {
  return (
    <section
      className="rounded-xl border px-4 py-3"
      style={{ borderColor: `rgba(${provider.rgb},0.40)`, background: `rgba(${provider.rgb},0.05)` }}
    >
      <div className="flex flex-wrap items-center justify-between gap-2">
        <h2 className="flex items-center gap-2 text-h2 font-semibold text-fg-strong">
          <ProviderBadge provider={provider.key} size={18} />
          Cloud instance
        </h2>
        {vm.cloud_url && (
          <a
            href={vm.cloud_url}
            target="_blank"
            rel="noopener noreferrer"
            className="inline-flex items-center gap-1 text-sm font-medium hover:underline focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
          >
            <span className="text-[var(--provider-text-light)] dark:text-[var(--provider-text-dark)]" style={providerText(provider)}>
              provider console
            </span>
            <ExternalLink className="h-3.5 w-3.5" style={{ color: provider.hex }} aria-hidden="true" />
          </a>
        )}
      </div>
      <dl className="mt-3 grid grid-cols-2 gap-x-4 gap-y-2 min-[520px]:grid-cols-3">
        <Fact label="Provider">
          <span className="inline-flex min-w-0 items-center gap-1.5">
            <ProviderBadge provider={provider.key} size={14} />
            <span className="truncate">{provider.label}</span>
          </span>
        </Fact>
        <Fact label="Account">{shown(vm.provider_account)}</Fact>
        <Fact label="Region">{shown(vm.region)}</Fact>
        <Fact label="Size">{shown(vm.cloud_size)}</Fact>
        <Fact label="Public IP">
          <span className="font-mono select-text">{shown(vm.ip)}</span>
        </Fact>
      </dl>
      <p className="mt-3 text-xs text-fg-muted">Resource logs stream into the same monitor as local VMs · SSH from the Console below.</p>
    </section>
  );
}

// The provider's hex is too light to read as text on its own tint; these
// are the same hue at a readable contrast.
const providerText = (p: CloudProvider) =>
  ({ "--provider-text-light": p.text.light, "--provider-text-dark": p.text.dark }) as CSSProperties;
