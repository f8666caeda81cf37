"use client";

import { useMemo } from "react";
import { readVmList } from "@/lib/vm-answers";
import { useRead } from "./use-read";

export const VMS_KEY = "/api/vms";

/** The fleet: every VM, container and cloud instance of the host, polled at the page's interval. */
export function useVms(refreshMs = 5_000) {
  const r = useRead<unknown>(VMS_KEY, { refreshInterval: refreshMs });
  const data = useMemo(() => (r.data === undefined ? undefined : readVmList(r.data)), [r.data]);
  return { data, error: r.error, isLoading: r.isLoading, mutate: r.mutate };
}
