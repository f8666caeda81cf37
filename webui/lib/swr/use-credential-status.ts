"use client";

import { useMemo } from "react";
import { readCredentialStatus } from "@/lib/settings-answers";
import { useRead } from "./use-read";

export const CREDENTIAL_STATUS_KEY = "/api/credentials/status";

/** Whether the keyring and 1Password can take credentials; read on mount and focus. */
export function useCredentialStatus() {
  const r = useRead<unknown>(CREDENTIAL_STATUS_KEY);
  return useMemo(() => (r.data === undefined ? undefined : readCredentialStatus(r.data)), [r.data]);
}
