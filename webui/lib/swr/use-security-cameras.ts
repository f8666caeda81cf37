"use client";

import { useMemo } from "react";
import { securityPaths } from "@/lib/security";
import { readCameras } from "@/lib/security-answers";
import { readProblem } from "./failed-read";
import { backgroundPoll, useRead } from "./use-read";

/** The cameras every 15 s, and whether the camera agent answers (a failed read counts as not). */
export function useSecurityCameras() {
  const r = useRead<unknown>(securityPaths.cameras, backgroundPoll(15_000));
  const list = useMemo(() => (r.data === undefined ? undefined : readCameras(r.data)), [r.data]);
  const agentDown = !!r.error || list?.agent === "unavailable";
  return { cameras: list?.cameras, agentDown, problem: r.error ? readProblem("cameras", r.error) : undefined, isLoading: r.isLoading };
}
