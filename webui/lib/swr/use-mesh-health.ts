"use client";

import { useMemo } from "react";
import { readMeshHealth } from "@/lib/mesh-answers";
import { useRead } from "./use-read";

export const MESH_HEALTH_KEY = "/api/mesh/health";

/** Whether the control plane answers, its URL and endpoint: every 15 s. */
export function useMeshHealth() {
  const r = useRead<unknown>(MESH_HEALTH_KEY, { refreshInterval: 15_000 });
  const data = useMemo(() => (r.data === undefined ? undefined : readMeshHealth(r.data)), [r.data]);
  return { data, error: r.error };
}
