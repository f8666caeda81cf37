"use client";

import { vmKey } from "./use-vm";
import { useRead } from "./use-read";

/** The usage history of one VM over a range; the detail page opens on "7d". */
export const metricsKey = (name: string, range = "7d") => `${vmKey(name)}/metrics?range=${range}`;

/**
 * Keeps the detail page's default history of a VM in the cache, so its chart
 * opens without waiting. The answer is not used here.
 */
export function useMetricsWarmup(name: string): void {
  useRead<unknown>(metricsKey(name), { refreshInterval: 60_000, revalidateOnFocus: false, dedupingInterval: 10_000 });
}
