"use client";

import { useMemo } from "react";
import { readCredentials } from "@/lib/settings-answers";
import { useRead } from "./use-read";

export const CREDENTIALS_KEY = "/api/credentials";

/** The stored credentials by name and place (never a secret); read on mount and focus. */
export function useCredentials() {
  const r = useRead<unknown>(CREDENTIALS_KEY);
  return useMemo(() => (r.data === undefined ? undefined : readCredentials(r.data)), [r.data]);
}
