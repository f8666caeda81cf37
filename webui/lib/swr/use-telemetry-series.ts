"use client";

import { readSeries } from "@/lib/telemetry-answers";
import { seriesPath, type SeriesPoints, type WindowLabel } from "@/lib/telemetry-rules";
import { answerWhateverStatus } from "./failed-read";
import { useAnswer } from "./use-health-read";
import { useRead } from "./use-read";

/**
 * The log volume over one window, every 30 s. Keyed by the full path, so
 * each window is cached apart; the previous window's points stay until the
 * new window's arrive. Undefined until the first readable answer.
 */
export function useTelemetrySeries(window: WindowLabel): SeriesPoints | undefined {
  const reading = answerWhateverStatus(
    useRead<unknown>(seriesPath(window), { refreshInterval: 30_000, revalidateOnFocus: false, keepPreviousData: true }),
  );
  return useAnswer(reading.data, readSeries);
}
