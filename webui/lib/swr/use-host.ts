"use client";

import type { HostSummary } from "@/lib/vm";
import { useRead } from "./use-read";

export const HOST_KEY = "/api/host";

/** The host's capacity summary, polled every 5 s. */
export function useHost() {
  return useRead<HostSummary>(HOST_KEY, { refreshInterval: 5_000 });
}
