"use client";

import Link from "next/link";
import { useContext } from "react";
import { cn } from "@/lib/cn";
import { derpDot, derpHeading, derpRegionLine } from "@/lib/health";
import { useHealthRead } from "@/lib/health-reads";
import { UtilityBadge } from "../utility-badge";
import { IndicatorContent, PanelCloseContext, Popover, PopoverFooter, usePopover } from "./indicator-parts";

export function DerpIndicator() {
  const { data, error } = useHealthRead("derp");
  const popover = usePopover("hover-focus", data !== undefined);
  const close = useContext(PanelCloseContext);

  return (
    <div className="relative" {...popover.rootProps}>
      <Link
        href="/networking"
        aria-label="DERP relay status"
        title="DERP relays"
        onClick={close}
        className="inline-flex items-center gap-2 rounded-md py-0.5 text-sm text-fg-muted hover:text-foreground"
      >
        <IndicatorContent icon={<UtilityBadge util="derp" />} label="DERP" dot={derpDot({ data, error })} />
      </Link>
      <Popover open={popover.open} size="medium" label="DERP relays">
        {data && (
          <>
            <p className="font-semibold text-fg-strong">{derpHeading(data.overall)}</p>
            <ul className="mt-1.5 space-y-0.5">
              {Object.entries(data.regions ?? {}).map(([name, region]) => (
                <li
                  key={name}
                  className={cn(
                    region.status === "dead" && "text-fg-error",
                    region.status === "degraded" && "text-amber-600 dark:text-amber-400",
                  )}
                >
                  {derpRegionLine(name, region)}
                </li>
              ))}
            </ul>
            {data.degraded && data.degraded.length > 0 && (
              <p className="mt-1.5 text-fg-muted">Degraded relay is alive over HTTPS; fix is at the relay source, not pruning.</p>
            )}
          </>
        )}
        <PopoverFooter href="/networking" brand>
          Open Networking →
        </PopoverFooter>
      </Popover>
    </div>
  );
}
