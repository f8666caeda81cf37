"use client";

import { useMemo } from "react";
import { securityPaths } from "@/lib/security";
import { readEvents } from "@/lib/security-answers";
import { readProblem } from "./failed-read";
import { backgroundPoll, useRead } from "./use-read";

/** The last 120 events, in the order the host sends them, every 10 s. */
export function useSecurityEvents() {
  const r = useRead<unknown>(securityPaths.events, backgroundPoll(10_000));
  const events = useMemo(() => (r.data === undefined ? undefined : readEvents(r.data)), [r.data]);
  return { events, error: r.error, problem: r.error ? readProblem("security", r.error) : undefined, isLoading: r.isLoading };
}
