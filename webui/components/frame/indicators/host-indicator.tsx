"use client";

import { Popover, usePopover } from "@/components/ui/popover";
import { hostLoadLines } from "@/lib/health";
import { useHealthRead } from "@/lib/swr/use-health-read";
import { UtilityBadge } from "../utility-badge";
import { IndicatorContent, LabelValue, PopoverFooter, PopoverTrigger } from "./indicator-parts";

export function HostIndicator() {
  const { data, error, dot, problem } = useHealthRead("host");
  const popover = usePopover("hover-click");
  const duplicates = data?.duplicate_vms ?? [];

  return (
    <div className="relative" {...popover.rootProps}>
      <PopoverTrigger name="Ambrel host load" open={popover.open} onClick={popover.toggle} dot={dot}>
        <IndicatorContent icon={<UtilityBadge util="host" />} label="Host" dot={dot} />
      </PopoverTrigger>
      <Popover open={popover.open} size="narrow" label="Host">
        {() => (
          <>
            {error ? (
              <p>probe failed: {problem}</p>
            ) : !data ? (
              <p>probing…</p>
            ) : (
              <div className="space-y-0.5">
                {hostLoadLines(data).map(([label, value]) => (
                  <LabelValue key={label} label={label} value={value} />
                ))}
                {duplicates.length > 0 && (
                  <div className="mt-2 rounded border border-red-500/60 p-2 text-fg-error">
                    <p className="font-medium">Duplicate VMs detected:</p>
                    {duplicates.map((name, i) => (
                      <p key={`${name}-${i}`}>· {name}</p>
                    ))}
                  </div>
                )}
              </div>
            )}
            <PopoverFooter href="/">Open VMs</PopoverFooter>
          </>
        )}
      </Popover>
    </div>
  );
}
