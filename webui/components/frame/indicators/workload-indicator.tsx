"use client";

import { Popover, usePopover } from "@/components/ui/popover";
import type { Dot } from "@/lib/health";
import { UtilityBadge } from "../utility-badge";
import { IndicatorContent, PopoverFooter, PopoverTrigger } from "./indicator-parts";

/** Workload identity is not built yet: always grey. */
const NOT_ACTIVE: Dot = { tone: "zinc" };

export function WorkloadIndicator() {
  const popover = usePopover("hover-click");
  return (
    <div className="relative" {...popover.rootProps}>
      <PopoverTrigger name="Workload identity status" dot={NOT_ACTIVE} open={popover.open} onClick={popover.toggle}>
        <IndicatorContent icon={<UtilityBadge util="workload" />} label="Workload ID" dot={NOT_ACTIVE} />
      </PopoverTrigger>
      <Popover open={popover.open} size="narrow" label="Workload ID">
        {() => (
          <>
            <p className="font-medium text-fg-strong">Workload identity — not yet active</p>
            <p className="mt-1 text-fg-muted">
              Reserved chrome for the SSO-federated agent identity feature. Each agent (mcp-gateway, mcp-proxy, dify, …) will
              hold a short-lived workload token brokered via Pocket-ID OIDC. Indicator turns green when every agent has a
              valid identity.
            </p>
            <PopoverFooter href="/settings">Open Settings → Workload ID</PopoverFooter>
          </>
        )}
      </Popover>
    </div>
  );
}
