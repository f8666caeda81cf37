"use client";

import { useMemo } from "react";
import { ApiError } from "@/lib/api";
import { readMetricSamples } from "@/lib/vm-answers";
import type { MetricsRange } from "@/lib/vm-history";
import { metricsKey } from "./use-metrics-warmup";
import { useRead } from "./use-read";

/** "metrics <url> -> <status>" for a reply outside 2xx, else the error's own message. */
export function metricsProblem(error: unknown): string {
  if (error instanceof ApiError) return `metrics ${error.path} -> ${error.status}`;
  return error instanceof Error ? error.message : String(error);
}

/**
 * A VM's usage history for one range, refreshed every 30 s (not on focus).
 * While another range loads, the previous samples stay on screen. The key is
 * the one the fleet page warms for "7d", so the chart opens from the cache.
 */
export function useVmMetrics(name: string | null, range: MetricsRange) {
  const r = useRead<unknown>(name ? metricsKey(name, range) : null, {
    refreshInterval: 30_000,
    revalidateOnFocus: false,
    keepPreviousData: true,
  });
  const samples = useMemo(() => (r.data === undefined ? undefined : readMetricSamples(r.data)), [r.data]);
  return { samples, error: r.error === undefined ? undefined : metricsProblem(r.error), isLoading: r.isLoading };
}
