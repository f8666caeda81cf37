"use client";

import { useMemo } from "react";
import { readCloudAssets } from "@/lib/cloud-answers";
import { useRead } from "./use-read";

export const CLOUD_CYBER_KEY = "/api/clouds/cyber";

/** The cloud instances under cyber monitoring. */
export function useCloudCyber() {
  const r = useRead<unknown>(CLOUD_CYBER_KEY, { refreshInterval: 20_000 });
  const data = useMemo(() => (r.data === undefined ? undefined : readCloudAssets(r.data)), [r.data]);
  return { data, error: r.error };
}
