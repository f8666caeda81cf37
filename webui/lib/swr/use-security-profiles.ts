"use client";

import { useMemo } from "react";
import { securityPaths } from "@/lib/security";
import { readProfiles } from "@/lib/security-answers";
import { readProblem } from "./failed-read";
import { backgroundPoll, useRead } from "./use-read";

/** The camera profiles that pre-fill the add form, every 60 s. */
export function useSecurityProfiles() {
  const r = useRead<unknown>(securityPaths.profiles, backgroundPoll(60_000));
  const profiles = useMemo(() => (r.data === undefined ? undefined : readProfiles(r.data)), [r.data]);
  return { profiles: profiles ?? [], problem: r.error ? readProblem("cameras", r.error) : undefined };
}
