"use client";

import type { FitVerdict } from "@/lib/vm";
import { backgroundPoll, useRead } from "./use-read";

const HOUR_MS = 3_600_000;

/** A VM's right-sizing verdict, refreshed hourly; undefined until a usable answer exists. */
export function useFit(name: string): FitVerdict | undefined {
  const { data } = useRead<FitVerdict>(`/api/vms/${encodeURIComponent(name)}/fit`, backgroundPoll(HOUR_MS));
  if (!data || typeof data.verdict !== "string" || typeof data.days_of_data !== "number") return undefined;
  return data;
}
