"use client";

import Link from "next/link";
import { useContext } from "react";
import { cn } from "@/lib/cn";
import { telemetryDot, type TelemetryAnswer } from "@/lib/health";
import { useHealthRead } from "@/lib/health-reads";
import { UtilityBadge } from "../utility-badge";
import { IndicatorContent, PanelCloseContext, Popover, PopoverFooter, usePopover } from "./indicator-parts";

const count = (v: unknown) => (Array.isArray(v) ? v.length : typeof v === "number" ? v : 0);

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
          Endpoints: {count(data.endpoints_streaming)}/{data.endpoints_expected ?? 0} streaming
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
  const { data, error } = useHealthRead("telemetry");
  const popover = usePopover("hover-focus", data !== undefined);
  const close = useContext(PanelCloseContext);

  return (
    <div className="relative" {...popover.rootProps}>
      <Link
        href="/telemetry"
        aria-label="Telemetry status"
        title="Telemetry"
        onClick={close}
        className="inline-flex items-center gap-2 rounded-md py-0.5 text-sm text-fg-muted hover:text-foreground"
      >
        <IndicatorContent icon={<UtilityBadge util="telemetry" />} label="Telemetry" dot={telemetryDot({ data, error })} />
      </Link>
      <Popover open={popover.open} size="medium" label="Telemetry">
        {data && <TelemetryDetails data={data} />}
        <PopoverFooter href="/telemetry" brand>
          Open Telemetry →
        </PopoverFooter>
      </Popover>
    </div>
  );
}
