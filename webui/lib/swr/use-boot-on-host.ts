"use client";

import { useMemo } from "react";
import { readBootState } from "@/lib/settings-answers";
import { useRead } from "./use-read";

export const BOOT_ON_HOST_KEY = "/api/host/boot-on-host";

/** Whether the host API starts on host boot; read on mount and focus, not polled. */
export function useBootOnHost() {
  const r = useRead<unknown>(BOOT_ON_HOST_KEY);
  return useMemo(() => (r.data === undefined ? undefined : readBootState(r.data)), [r.data]);
}
