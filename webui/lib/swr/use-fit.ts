"use client";

import { useMemo } from "react";
import type { FitVerdict } from "@/lib/vm";
import { readFit } from "@/lib/vm-answers";
import { backgroundPoll, useRead } from "./use-read";

const HOUR_MS = 3_600_000;

/** A VM's right-sizing verdict, refreshed hourly; undefined until a usable answer exists. */
export function useFit(name: string): FitVerdict | undefined {
  const { data } = useRead<unknown>(`/api/vms/${encodeURIComponent(name)}/fit`, backgroundPoll(HOUR_MS));
  return useMemo(() => (data === undefined ? undefined : readFit(data)), [data]);
}
