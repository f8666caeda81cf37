"use client";

import { useMemo } from "react";
import { readMeshUsers } from "@/lib/mesh-answers";
import { useRead } from "./use-read";

export const MESH_USERS_KEY = "/api/mesh/users";

/** The mesh's users, read while `enabled` (the enrolment dialog is open), without polling. */
export function useMeshUsers(enabled: boolean) {
  const r = useRead<unknown>(enabled ? MESH_USERS_KEY : null);
  return useMemo(() => (r.data === undefined ? undefined : readMeshUsers(r.data)), [r.data]);
}
