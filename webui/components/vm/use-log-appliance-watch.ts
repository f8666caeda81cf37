"use client";

import { useEffect, useRef } from "react";
import useSWR from "swr";
import { checkedJsonFetcher } from "@/lib/api";
import type { TelemetryAnswer } from "@/lib/health";
import { telemetryAlarmBody } from "@/lib/vm-widgets";

const fetchTelemetry = checkedJsonFetcher((status) => `telemetry ${status}`);

/** Only a change into "red" that this card saw happen is worth a notification. */
export function turnedRed(previous: string | undefined, next: string | undefined): boolean {
  return next === "red" && previous !== undefined && previous !== "red";
}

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

/** The telemetry answer a log appliance's card watches; undefined for other cards. */
export function useLogApplianceWatch(enabled: boolean): TelemetryAnswer | undefined {
  const { data } = useSWR<TelemetryAnswer>(enabled ? "/api/telemetry/health" : null, fetchTelemetry<TelemetryAnswer>, {
    refreshInterval: 30_000,
  });
  const previous = useRef<string | undefined>(undefined);

  useEffect(() => {
    if (!data) return;
    if (turnedRed(previous.current, data.status)) notifyTelemetryProblem(data);
    previous.current = data.status;
  }, [data]);

  return enabled ? data : undefined;
}
