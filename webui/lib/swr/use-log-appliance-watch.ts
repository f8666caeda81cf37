"use client";

import { useEffect, useRef } from "react";
import type { TelemetryAnswer } from "@/lib/health";
import { isLogApplianceName } from "@/lib/vm-rules";
import { telemetryAlarmBody, turnedRed } from "@/lib/vm-widgets";
import { healthReads } from "./health-reads";
import { useAnswer } from "./use-health-read";
import { useRead } from "./use-read";

function notifyTelemetryProblem(answer: TelemetryAnswer): void {
  try {
    if (typeof Notification === "undefined") return;
    if (Notification.permission === "granted") {
      new Notification("Vellmoor Logs — telemetry problem", { body: telemetryAlarmBody(answer) });
    } else if (Notification.permission === "default") {
      void Notification.requestPermission().catch(() => {});
    }
  } catch {
    // Some webviews offer the API but refuse to show anything.
  }
}

export interface LogApplianceWatch {
  /** The telemetry answer; undefined for VMs that are not log appliances. */
  telemetry?: TelemetryAnswer;
  /** The telemetry store is failing: the card takes the alarm tint. */
  alarm: boolean;
}

/**
 * A log appliance's card watches the telemetry store and raises a desktop
 * notification when it turns red while the card is shown. Other VMs read nothing.
 */
export function useLogApplianceWatch(vmName: string): LogApplianceWatch {
  const watched = isLogApplianceName(vmName);
  const { data: raw } = useRead<unknown>(watched ? healthReads.telemetry.url : null, { refreshInterval: 30_000 });
  const data = useAnswer<TelemetryAnswer>(raw, healthReads.telemetry.answer);
  const previous = useRef<string | undefined>(undefined);

  useEffect(() => {
    if (!data) return;
    if (turnedRed(previous.current, data.status)) notifyTelemetryProblem(data);
    previous.current = data.status;
  }, [data]);

  const telemetry = watched ? data : undefined;
  return { telemetry, alarm: telemetry?.status === "red" };
}
