"use client";

import { useMemo } from "react";
import { readMeshAuth } from "@/lib/mesh-answers";
import { useRead } from "./use-read";

export const MESH_AUTH_KEY = "/api/mesh/auth-status";

/** Whether the host holds the mesh admin key: every 60 s, not on focus. */
export function useMeshAuth() {
  const r = useRead<unknown>(MESH_AUTH_KEY, { refreshInterval: 60_000, revalidateOnFocus: false });
  const data = useMemo(() => (r.data === undefined ? undefined : readMeshAuth(r.data)), [r.data]);
  return { data, error: r.error };
}
