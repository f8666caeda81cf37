"use client";

import { useMemo } from "react";
import { readMeshDns } from "@/lib/mesh-answers";
import { useRead } from "./use-read";

export const MESH_DNS_KEY = "/api/mesh/dns";

/** The mesh's DNS and relay settings, every 60 s. */
export function useMeshDns() {
  const r = useRead<unknown>(MESH_DNS_KEY, { refreshInterval: 60_000 });
  return useMemo(() => (r.data === undefined ? undefined : readMeshDns(r.data)), [r.data]);
}
