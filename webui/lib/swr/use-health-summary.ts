"use client";

import { useEffect, useState } from "react";
import { summaryDot, type Dot, type SummaryAnswers } from "@/lib/health";
import { answerWhateverStatus } from "./failed-read";
import { healthReads, type HealthAnswer } from "./health-reads";
import { useAnswer } from "./use-health-read";
import { backgroundPoll, useRead } from "./use-read";

const STAGGER_MS = 150;

function useEnabledAfter(delayMs: number): boolean {
  const [enabled, setEnabled] = useState(delayMs === 0);
  useEffect(() => {
    if (delayMs === 0) return;
    const timer = setTimeout(() => setEnabled(true), delayMs);
    return () => clearTimeout(timer);
  }, [delayMs]);
  return enabled;
}

type SummaryKey = keyof SummaryAnswers & keyof typeof healthReads;

function useSummaryRead<K extends SummaryKey>(key: K, index: number): HealthAnswer<K> | undefined {
  // The eight background reads start one after another so the first paint
  // does not fire them all at once.
  const enabled = useEnabledAfter(index * STAGGER_MS);
  const r = healthReads[key];
  const reading = useRead<unknown>(enabled ? r.url : null, backgroundPoll(key === "derp" ? 60_000 : 30_000, 10_000));
  return useAnswer(answerWhateverStatus(reading).data, r.answer as (raw: unknown) => HealthAnswer<K>);
}

/** The dot on the extensions button: the worst of eight health answers, polled while the frame is mounted. */
export function useHealthSummary(): Dot {
  return summaryDot({
    telemetry: useSummaryRead("telemetry", 0),
    cyber: useSummaryRead("cyber", 1),
    dns: useSummaryRead("dns", 2),
    derp: useSummaryRead("derp", 3),
    security: useSummaryRead("security", 4),
    alerts: useSummaryRead("alerts", 5),
    power: useSummaryRead("power", 6),
    clouds: useSummaryRead("clouds", 7),
  });
}
