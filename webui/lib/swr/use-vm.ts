"use client";

import { useMemo } from "react";
import { readVm } from "@/lib/vm-answers";
import { useRead } from "./use-read";

export const vmKey = (name: string) => `/api/vms/${encodeURIComponent(name)}`;

/** One VM's record, polled at the page's interval; nothing is read until there is a name. */
export function useVm(name: string | null | undefined, refreshMs = 5_000) {
  const r = useRead<unknown>(name ? vmKey(name) : null, { refreshInterval: refreshMs });
  const data = useMemo(() => (r.data === undefined ? undefined : readVm(r.data)), [r.data]);
  return { data, error: r.error, isLoading: r.isLoading, mutate: r.mutate };
}
