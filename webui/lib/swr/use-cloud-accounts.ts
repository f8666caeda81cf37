"use client";

import { useMemo } from "react";
import { readCloudAccounts } from "@/lib/cloud-answers";
import { useRead } from "./use-read";

export const CLOUD_ACCOUNTS_KEY = "/api/clouds/accounts";

/** The public cloud accounts with their instance counts. */
export function useCloudAccounts() {
  const r = useRead<unknown>(CLOUD_ACCOUNTS_KEY, { refreshInterval: 20_000 });
  const data = useMemo(() => (r.data === undefined ? undefined : readCloudAccounts(r.data)), [r.data]);
  return { data, error: r.error };
}
