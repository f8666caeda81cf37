"use client";

import type { VmRecord } from "@/lib/vm";
import { useRead } from "./use-read";

export const vmKey = (name: string) => `/api/vms/${encodeURIComponent(name)}`;

/** One VM's record, polled at the page's interval; nothing is read until there is a name. */
export function useVm(name: string | null | undefined, refreshMs = 5_000) {
  return useRead<VmRecord>(name ? vmKey(name) : null, { refreshInterval: refreshMs });
}
