"use client";

import { useMemo } from "react";
import type { FitVerdict } from "@/lib/vm";
import { readFit } from "@/lib/vm-answers";
import { backgroundPoll, useRead } from "./use-read";

const HOUR_MS = 3_600_000;

export const fitKey = (name: string) => `/api/vms/${encodeURIComponent(name)}/fit`;

/**
 * A VM's right-sizing verdict, refreshed hourly; undefined until a usable
 * answer exists. The verdict changes by the hour, so every card of the same
 * VM shares one read for the hour: a card that mounts again (another view,
 * a re-sorted fleet, a page left and re-entered) reads the cached verdict
 * instead of asking again.
 */
export function useFit(name: string): FitVerdict | undefined {
  const { data } = useRead<unknown>(fitKey(name), backgroundPoll(HOUR_MS, HOUR_MS));
  return useMemo(() => (data === undefined ? undefined : readFit(data)), [data]);
}
