"use client";

import { useMemo } from "react";
import { readMemoryPolicy } from "@/lib/fleet-answers";
import { useRead } from "./use-read";

export const MEMORY_POLICY_KEY = "/api/host/memory-policy";

/** The host's memory policy, polled every 30 s; undefined until it is known. */
export function useMemoryPolicy() {
  const r = useRead<unknown>(MEMORY_POLICY_KEY, { refreshInterval: 30_000 });
  return useMemo(() => (r.data === undefined ? undefined : readMemoryPolicy(r.data)), [r.data]);
}
