"use client";

import { useMemo } from "react";
import { securityPaths } from "@/lib/security";
import { readSecurityHealth } from "@/lib/security-answers";
import { readProblem } from "./failed-read";
import { backgroundPoll, useRead } from "./use-read";

/** The security appliance's health every 15 s; a failure reads "security <status>". */
export function useSecurityHealth() {
  const r = useRead<unknown>(securityPaths.health, backgroundPoll(15_000));
  const data = useMemo(() => (r.data === undefined ? undefined : readSecurityHealth(r.data)), [r.data]);
  return { data, error: r.error, problem: r.error ? readProblem("security", r.error) : undefined };
}
