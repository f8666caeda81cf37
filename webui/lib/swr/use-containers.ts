"use client";

import { useMemo } from "react";
import { readContainerList } from "@/lib/fleet-answers";
import { useRead } from "./use-read";
import { vmKey } from "./use-vm";

export const containersKey = (name: string) => `${vmKey(name)}/containers`;

/** The containers inside a VM, polled every 10 s; nothing is read without a name. */
export function useContainers(name: string | null) {
  const r = useRead<unknown>(name ? containersKey(name) : null, { refreshInterval: 10_000 });
  const data = useMemo(() => (r.data === undefined ? undefined : readContainerList(r.data)), [r.data]);
  return { data, error: r.error };
}
