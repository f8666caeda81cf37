"use client";

import { useMemo } from "react";
import { readSnapshots } from "@/lib/vm-answers";
import { useRead } from "./use-read";
import { vmKey } from "./use-vm";

export const snapshotsKey = (name: string) => `${vmKey(name)}/snapshots`;

/** A VM's snapshots, oldest first; read once and again after each snapshot action. */
export function useSnapshots(name: string | null) {
  const r = useRead<unknown>(name ? snapshotsKey(name) : null);
  const data = useMemo(() => (r.data === undefined ? undefined : readSnapshots(r.data)), [r.data]);
  return { data, error: r.error, mutate: r.mutate };
}
