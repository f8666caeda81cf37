"use client";

import { networkingDot, type Dot, type MeshAnswer } from "@/lib/health";
import { answerWhateverStatus } from "./failed-read";
import { healthReads } from "./health-reads";
import { backgroundPoll, useRead } from "./use-read";

/** The networking indicator's dot: the mesh answer, taken whatever its HTTP status. */
export function useNetworkingHealth(): Dot {
  const r = healthReads.mesh;
  const reading = useRead<MeshAnswer>(r.url, backgroundPoll(r.refreshMs, r.dedupeMs));
  return networkingDot(answerWhateverStatus(reading));
}
