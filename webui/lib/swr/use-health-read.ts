"use client";

import { useMemo } from "react";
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

/** A health answer read into its type; undefined while there is none. */
export function useAnswer<T>(raw: unknown, answer: (raw: unknown) => T): T | undefined {
  return useMemo(() => (raw === undefined ? undefined : answer(raw)), [raw, answer]);
}

/** One indicator's read of its health endpoint, with the dot it shows. */
export function useHealthRead<K extends HealthReadKey>(key: K): HealthReading<HealthAnswer<K>> {
  const r = healthReads[key] as unknown as HealthRead<HealthAnswer<K>>;
  const { data: raw, error } = useRead<unknown>(r.url, backgroundPoll(r.refreshMs, r.dedupeMs));
  const data = useAnswer(raw, r.answer);
  return { data, error, dot: r.dot({ data, error }), problem: error ? readProblem(r.tag, error) : undefined };
}
