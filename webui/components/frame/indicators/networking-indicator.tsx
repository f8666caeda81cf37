"use client";

import { networkingDot } from "@/lib/health";
import { useNetworkingRead } from "@/lib/health-reads";
import { ExtensionBadge } from "../extension-badge";
import { IndicatorContent, IndicatorLink } from "./indicator-parts";

export function NetworkingIndicator() {
  const { data, error } = useNetworkingRead();
  return (
    <IndicatorLink href="/networking/" name="Networking status" tooltip="Networking">
      <IndicatorContent icon={<ExtensionBadge ext="networking" />} label="Networking" dot={networkingDot({ data, error })} />
    </IndicatorLink>
  );
}
