"use client";

import { useMemo } from "react";
import { readSidecarStatus } from "@/lib/vm-answers";
import { answerWhateverStatus } from "./failed-read";
import { useRead } from "./use-read";

export const SIDECAR_STATUS_KEY = "/api/sidecar/status";

/**
 * The mesh sidecar's status every 15 s (not on focus). An unavailable
 * sidecar says why in its body whatever the status, so a reply outside 2xx
 * with a JSON body is still an answer.
 */
export function useSidecarStatus(enabled: boolean) {
  const r = useRead<unknown>(enabled ? SIDECAR_STATUS_KEY : null, { refreshInterval: 15_000, revalidateOnFocus: false });
  const { data: raw, error } = answerWhateverStatus({ data: r.data, error: r.error });
  const data = useMemo(() => (raw === undefined || raw === null ? undefined : readSidecarStatus(raw)), [raw]);
  return { data, error, isLoading: r.isLoading };
}
