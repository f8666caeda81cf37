"use client";

import { Popover, usePopover } from "@/components/ui/popover";
import { batteryPercent, powerLines } from "@/lib/health";
import { useHealthRead } from "@/lib/swr/use-health-read";
import { UtilityBadge } from "../utility-badge";
import { IndicatorContent, LabelValue, PopoverTrigger } from "./indicator-parts";

export function PowerIndicator() {
  const { data, error, dot, problem } = useHealthRead("power");
  const popover = usePopover("click");
  const pct = batteryPercent(data);

  return (
    <div className="relative" {...popover.rootProps}>
      <PopoverTrigger name="Ambrel power health" open={popover.open} onClick={popover.toggle} dot={dot}>
        <IndicatorContent
          icon={<UtilityBadge util="power" />}
          label="Power"
          dot={dot}
          extra={pct && <span className="font-mono text-xs">{pct}</span>}
        />
      </PopoverTrigger>
      <Popover open={popover.open} size="power" label="Power">
        {() =>
          error ? (
            <p>probe failed: {problem}</p>
          ) : !data ? (
            <p>probing...</p>
          ) : (
            <>
              <div className="space-y-0.5">
                {powerLines(data).map(([label, value]) => (
                  <LabelValue key={label} label={label} value={value} />
                ))}
              </div>
              {data.policy?.reason && <p className="mt-2 text-fg-muted">{data.policy.reason}</p>}
              {data.alerts && data.alerts.length > 0 && (
                <div className="mt-2 space-y-1 rounded border border-amber-500/60 p-2">
                  {data.alerts.map((a, i) => (
                    <p key={`${a.id}-${i}`}>{a.message}</p>
                  ))}
                </div>
              )}
            </>
          )
        }
      </Popover>
    </div>
  );
}
