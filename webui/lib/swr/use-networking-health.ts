"use client";

import { networkingDot, type Dot, type MeshAnswer } from "@/lib/health";
import { answerWhateverStatus } from "./failed-read";
import { healthReads } from "./health-reads";
import { useAnswer } from "./use-health-read";
import { backgroundPoll, useRead } from "./use-read";

/** The networking indicator's dot: the mesh answer, taken whatever its HTTP status. */
export function useNetworkingHealth(): Dot {
  const r = healthReads.mesh;
  const reading = answerWhateverStatus(useRead<unknown>(r.url, backgroundPoll(r.refreshMs, r.dedupeMs)));
  const data = useAnswer<MeshAnswer>(reading.data, r.answer);
  return networkingDot({ data, error: reading.error });
}
