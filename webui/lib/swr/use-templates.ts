"use client";

import { useMemo } from "react";
import { readTemplates } from "@/lib/fleet-answers";
import { useRead } from "./use-read";

export const TEMPLATES_KEY = "/api/templates";

/** The operating system templates to clone from, read with the library's defaults. */
export function useTemplates() {
  const r = useRead<unknown>(TEMPLATES_KEY);
  const data = useMemo(() => (r.data === undefined ? undefined : readTemplates(r.data)), [r.data]);
  return { data, error: r.error };
}
