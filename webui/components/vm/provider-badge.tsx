import type { IconDefinition } from "@fortawesome/fontawesome-common-types";
import { faAws } from "@fortawesome/free-brands-svg-icons/faAws";
import { faDigitalOcean } from "@fortawesome/free-brands-svg-icons/faDigitalOcean";
import { IconSquare } from "@/components/frame/utility-badge";
import { cloudProviders, type CloudProviderKey } from "@/lib/cloud-providers";

const icons: Record<CloudProviderKey, IconDefinition> = { digitalocean: faDigitalOcean, aws: faAws };

export function ProviderBadge({
  provider,
  size = 18,
  className,
}: {
  provider: CloudProviderKey;
  size?: number;
  className?: string;
}) {
  const p = cloudProviders[provider];
  return <IconSquare icon={icons[provider]} colour={p.hex} label={p.label} size={size} className={className} />;
}
