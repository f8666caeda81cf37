"use client";

import { Popover, usePopover } from "@/components/ui/popover";
import { cn } from "@/lib/cn";
import { derpHeading, derpRegionLine } from "@/lib/health";
import { useHealthRead } from "@/lib/swr/use-health-read";
import { UtilityBadge } from "../utility-badge";
import { IndicatorContent, IndicatorLink, PopoverFooter } from "./indicator-parts";

export function DerpIndicator() {
  const { data, dot } = useHealthRead("derp");
  const popover = usePopover("hover-focus", data !== undefined);

  return (
    <div className="relative" {...popover.rootProps}>
      <IndicatorLink href="/networking" name="DERP relay status" tooltip="DERP relays" dot={dot}>
        <IndicatorContent icon={<UtilityBadge util="derp" />} label="DERP" dot={dot} />
      </IndicatorLink>
      <Popover open={popover.open} size="medium" label="DERP relays">
        {() => (
          <>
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
          </>
        )}
      </Popover>
    </div>
  );
}
