"use client";

import { useMemo } from "react";
import { readAgentStatus } from "@/lib/vm-answers";
import { useRead } from "./use-read";
import { vmKey } from "./use-vm";

export const agentStatusKey = (name: string) => `${vmKey(name)}/vellmoor`;

/** The host agent inside a VM, every 30 s; a null name (a cloud instance) reads nothing. */
export function useAgentStatus(name: string | null) {
  const r = useRead<unknown>(name ? agentStatusKey(name) : null, { refreshInterval: 30_000 });
  return useMemo(() => (r.data === undefined ? undefined : readAgentStatus(r.data)), [r.data]);
}
