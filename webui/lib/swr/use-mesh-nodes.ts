"use client";

import { useMemo } from "react";
import { readMeshNodes } from "@/lib/mesh-answers";
import { useRead } from "./use-read";

export const MESH_NODES_KEY = "/api/mesh/nodes";

/** The mesh's peers, every 10 s; a failed refresh keeps the last list beside its error. */
export function useMeshNodes() {
  const r = useRead<unknown>(MESH_NODES_KEY, { refreshInterval: 10_000 });
  const data = useMemo(() => (r.data === undefined ? undefined : readMeshNodes(r.data)), [r.data]);
  return { data, error: r.error as unknown, mutate: r.mutate };
}
