"use client";

import { useMemo } from "react";
import { securityPaths } from "@/lib/security";
import { readCalib } from "@/lib/security-answers";
import { answerWhateverStatus, readProblem } from "./failed-read";
import { backgroundPoll, useRead } from "./use-read";

/**
 * Who reads the door camera's record: the page every 5 s, taking a reply
 * outside 2xx as a failed read, and the calibration bar every 4 s, taking the
 * body whatever the status. Both share the one cache entry of the path.
 */
export type CalibReader = "page" | "bar";

export function useSecurityCalib(reader: CalibReader) {
  const r = useRead<unknown>(securityPaths.calib, backgroundPoll(reader === "bar" ? 4_000 : 5_000));
  const reading = reader === "bar" ? answerWhateverStatus({ data: r.data, error: r.error }) : { data: r.data, error: r.error };
  const raw = reading.data;
  const calib = useMemo(() => (raw === undefined ? undefined : readCalib(raw)), [raw]);
  return { calib, error: reading.error, problem: reading.error ? readProblem("security", reading.error) : undefined };
}
