"use client";

import type { Dot } from "@/lib/health";
import { readProblem } from "./failed-read";
import { healthReads, type HealthAnswer, type HealthRead, type HealthReadKey } from "./health-reads";
import { backgroundPoll, useRead } from "./use-read";

export interface HealthReading<T> {
  data?: T;
  error?: unknown;
  dot: Dot;
  /** What a popover says after "probe failed: ", e.g. "host-load 503". */
  problem?: string;
}

/** One indicator's read of its health endpoint, with the dot it shows. */
export function useHealthRead<K extends HealthReadKey>(key: K): HealthReading<HealthAnswer<K>> {
  const r = healthReads[key] as unknown as HealthRead<HealthAnswer<K>>;
  const { data, error } = useRead<HealthAnswer<K>>(r.url, backgroundPoll(r.refreshMs, r.dedupeMs));
  return { data, error, dot: r.dot({ data, error }), problem: error ? readProblem(r.tag, error) : undefined };
}
