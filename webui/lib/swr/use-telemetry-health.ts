"use client";

import type { TelemetryAnswer } from "@/lib/health";
import { answerWhateverStatus } from "./failed-read";
import { healthReads } from "./health-reads";
import { useAnswer } from "./use-health-read";
import { backgroundPoll, useRead } from "./use-read";

/**
 * The log pipeline's health every 30 s, taken whatever its HTTP status (a
 * failing store still says how in its body). Undefined while there is no
 * readable answer. The extensions menu reads the same key.
 */
export function useTelemetryHealth(): TelemetryAnswer | undefined {
  const r = healthReads.telemetry;
  const reading = answerWhateverStatus(useRead<unknown>(r.url, backgroundPoll(r.refreshMs, r.dedupeMs)));
  return useAnswer<TelemetryAnswer>(reading.data, r.answer);
}
