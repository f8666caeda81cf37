"use client";

import { useMemo, useRef } from "react";
import { shareUnchanged } from "@/lib/fleet";
import type { VmRecord } from "@/lib/vm";
import { readVmList } from "@/lib/vm-answers";
import { useRead } from "./use-read";

export const VMS_KEY = "/api/vms";

/**
 * The fleet: every VM, container and cloud instance of the host, polled at
 * the page's interval. A record that did not change between two answers
 * keeps its object, so what shows it need not render again.
 */
export function useVms(refreshMs = 5_000) {
  const r = useRead<unknown>(VMS_KEY, { refreshInterval: refreshMs });
  const previous = useRef<VmRecord[] | undefined>(undefined);
  const data = useMemo(() => {
    if (r.data === undefined) return undefined;
    previous.current = shareUnchanged(previous.current, readVmList(r.data));
    return previous.current;
  }, [r.data]);
  return { data, error: r.error, isLoading: r.isLoading, mutate: r.mutate };
}
