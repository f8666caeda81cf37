"use client";

import useSWR, { type SWRConfiguration } from "swr";
import { fetcher } from "@/lib/api";

/**
 * A read of the host API: keyed by its request path and fetched by the one
 * fetcher, so whichever component reads a path first, every reader of it gets
 * the same answer. A null key reads nothing.
 */
export function useRead<T>(key: string | null, options?: SWRConfiguration<T>) {
  return useSWR<T>(key, fetcher<T>, options);
}

/**
 * A read that polls in the background: never refetched on window focus, and
 * keeping its last answer while it refreshes so dots and badges never flicker
 * back to "no answer".
 */
export function backgroundPoll<T>(refreshMs: number, dedupeMs = 2_000): SWRConfiguration<T> {
  return { refreshInterval: refreshMs, dedupingInterval: dedupeMs, revalidateOnFocus: false, keepPreviousData: true };
}
