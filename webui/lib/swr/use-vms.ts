"use client";

import type { VmRecord } from "@/lib/vm";
import { useRead } from "./use-read";

export const VMS_KEY = "/api/vms";

/** The fleet: every VM, container and cloud instance of the host, polled at the page's interval. */
export function useVms(refreshMs = 5_000) {
  return useRead<VmRecord[]>(VMS_KEY, { refreshInterval: refreshMs });
}
