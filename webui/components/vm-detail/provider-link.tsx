import { ExternalLink } from "lucide-react";
import { ProviderBadge } from "@/components/vm/provider-badge";
import type { CloudProvider } from "@/lib/cloud-providers";

/** A cloud instance's way to its provider's own console. */
export function ProviderLink({ provider, url }: { provider: CloudProvider; url: string }) {
  return (
    <a
      href={url}
      target="_blank"
      rel="noopener noreferrer"
      title={`Open in ${provider.label} console`}
      className="inline-flex h-8 items-center gap-1.5 rounded-md border border-line bg-surface px-3 text-sm font-medium text-fg-default hover:border-brand-500 hover:text-fg-brand focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
    >
      <ProviderBadge provider={provider.key} size={14} />
      Open in {provider.short}
      <ExternalLink className="h-3.5 w-3.5" aria-hidden="true" />
    </a>
  );
}
