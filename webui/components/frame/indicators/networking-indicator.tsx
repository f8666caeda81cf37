"use client";

import { useNetworkingHealth } from "@/lib/swr/use-networking-health";
import { ExtensionBadge } from "../extension-badge";
import { IndicatorContent, IndicatorLink } from "./indicator-parts";

export function NetworkingIndicator() {
  const dot = useNetworkingHealth();
  return (
    <IndicatorLink href="/networking/" name="Networking status" tooltip="Networking" dot={dot}>
      <IndicatorContent icon={<ExtensionBadge ext="networking" />} label="Networking" dot={dot} />
    </IndicatorLink>
  );
}
