"use client";

import { useMemo } from "react";
import { readMemoryPolicyRecord } from "@/lib/settings-answers";
import { MEMORY_POLICY_KEY } from "./use-memory-policy";
import { useRead } from "./use-read";

/** The whole memory policy with the current allocations, for the Settings card: every 5 s. */
export function useMemoryPolicyRecord() {
  const r = useRead<unknown>(MEMORY_POLICY_KEY, { refreshInterval: 5_000 });
  return useMemo(() => (r.data === undefined ? undefined : readMemoryPolicyRecord(r.data)), [r.data]);
}
