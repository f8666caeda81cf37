"use client";

import { Popover, usePopover } from "@/components/ui/popover";
import { cn } from "@/lib/cn";
import { shown } from "@/lib/fields";
import type { TelemetryAnswer } from "@/lib/health";
import { useHealthRead } from "@/lib/swr/use-health-read";
import { UtilityBadge } from "../utility-badge";
import { IndicatorContent, IndicatorLink, PopoverFooter } from "./indicator-parts";

const count = (v: string[] | number | undefined) => (Array.isArray(v) ? v.length : shown(v));

function heading(status?: string): string {
  if (status === "green") return "Telemetry healthy";
  if (status === "yellow") return "Telemetry degraded";
  return "Telemetry problem";
}

function TelemetryDetails({ data }: { data: TelemetryAnswer }) {
  const offline = data.endpoints_offline ?? [];
  return (
    <>
      <p className="font-semibold text-fg-strong">{heading(data.status)}</p>
      <div className="mt-1.5 space-y-0.5">
        <p>Store: {data.victorialogs_up ? "VictoriaLogs up" : "VictoriaLogs DOWN"}</p>
        <p>
          Endpoints: {count(data.endpoints_streaming)}/{shown(data.endpoints_expected)} streaming
          {offline.length > 0 && ` · ${offline.length} offline`}
        </p>
        {data.disk_free_pct !== undefined && data.disk_free_pct !== null && (
          <p className={cn(data.disk_alarm && "text-fg-error")}>
            Disk free: {data.disk_free_pct}%{data.disk_alarm && " ⚠ low"}
          </p>
        )}
        {offline.length > 0 && <p className="text-fg-error">Offline: {offline.join(", ")}</p>}
      </div>
    </>
  );
}

export function TelemetryIndicator() {
  const { data, dot } = useHealthRead("telemetry");
  const popover = usePopover("hover-focus", data !== undefined);

  return (
    <div className="relative" {...popover.rootProps}>
      <IndicatorLink href="/telemetry" name="Telemetry status" tooltip="Telemetry" dot={dot}>
        <IndicatorContent icon={<UtilityBadge util="telemetry" />} label="Telemetry" dot={dot} />
      </IndicatorLink>
      <Popover open={popover.open} size="medium" label="Telemetry">
        {() => (
          <>
            {data && <TelemetryDetails data={data} />}
            <PopoverFooter href="/telemetry" brand>
              Open Telemetry →
            </PopoverFooter>
          </>
        )}
      </Popover>
    </div>
  );
}
