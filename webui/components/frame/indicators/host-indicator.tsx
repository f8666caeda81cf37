"use client";

import { Popover, usePopover } from "@/components/ui/popover";
import { useHealthRead } from "@/lib/swr/use-health-read";
import { UtilityBadge } from "../utility-badge";
import { IndicatorContent, LabelValue, PopoverFooter, PopoverTrigger } from "./indicator-parts";

export function HostIndicator() {
  const { data, error, dot, problem } = useHealthRead("host");
  const popover = usePopover("hover-click");
  const duplicates = data?.duplicate_vms ?? [];

  return (
    <div className="relative" {...popover.rootProps}>
      <PopoverTrigger name="Ambrel host load" open={popover.open} onClick={popover.toggle}>
        <IndicatorContent icon={<UtilityBadge util="host" />} label="Host" dot={dot} />
      </PopoverTrigger>
      <Popover open={popover.open} size="narrow" label="Host">
        {error ? (
          <p>probe failed: {problem}</p>
        ) : !data ? (
          <p>probing…</p>
        ) : (
          <div className="space-y-0.5">
            <LabelValue label="CPU" value={`${Math.round(data.cpu_pct)}%`} />
            <LabelValue label="Memory" value={`${Math.round(data.mem_pct)}%`} />
            <LabelValue label="Load avg 1m" value={`${data.load_avg_1m.toFixed(2)} / ${data.cores} cores`} />
            <LabelValue label="Running VMs" value={data.running_vms} />
            {duplicates.length > 0 && (
              <div className="mt-2 rounded border border-red-500/60 p-2 text-fg-error">
                <p className="font-medium">Duplicate VMs detected:</p>
                {duplicates.map((name) => (
                  <p key={name}>· {name}</p>
                ))}
              </div>
            )}
          </div>
        )}
        <PopoverFooter href="/">Open VMs</PopoverFooter>
      </Popover>
    </div>
  );
}
