"use client";

import { useMemo } from "react";
import { readPreauthKeys } from "@/lib/mesh-answers";
import { useRead } from "./use-read";

export const PREAUTH_KEYS_KEY = "/api/mesh/preauthkeys";

/** The unused enrolment keys, every 30 s. */
export function usePreauthKeys() {
  const r = useRead<unknown>(PREAUTH_KEYS_KEY, { refreshInterval: 30_000 });
  return useMemo(() => (r.data === undefined ? undefined : readPreauthKeys(r.data)), [r.data]);
}
