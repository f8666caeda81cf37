"use client";

import { useMemo } from "react";
import { readHostSummary } from "@/lib/vm-answers";
import { useRead } from "./use-read";

export const HOST_KEY = "/api/host";

/** The host's capacity summary, polled every 5 s. */
export function useHost() {
  const r = useRead<unknown>(HOST_KEY, { refreshInterval: 5_000 });
  const data = useMemo(() => (r.data === undefined ? undefined : readHostSummary(r.data)), [r.data]);
  return { data, error: r.error, isLoading: r.isLoading, mutate: r.mutate };
}
