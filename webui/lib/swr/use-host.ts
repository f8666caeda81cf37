"use client";

import { useMemo } from "react";
import { readHostSummary } from "@/lib/vm-answers";
import { useRead } from "./use-read";

export const HOST_KEY = "/api/host";

/** The host's capacity summary, polled every 5 s (0: read on mount and focus only). */
export function useHost(refreshMs = 5_000) {
  const r = useRead<unknown>(HOST_KEY, { refreshInterval: refreshMs });
  const data = useMemo(() => (r.data === undefined ? undefined : readHostSummary(r.data)), [r.data]);
  return { data, error: r.error, isLoading: r.isLoading, mutate: r.mutate };
}
