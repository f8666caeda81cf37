"use client";

import { useCallback } from "react";
import { useSWRConfig } from "swr";
import { toast } from "@/lib/toast";

/** Whether a failed write tells the operator in a toast, or leaves it to the next poll. */
export type FailureReport = "toast" | "quiet";

export interface Write<T> {
  /** Names the action in the failure toast: "<action> failed: <message>". */
  action: string;
  call: () => Promise<T>;
  /** The read keys the write changes; each is refetched once the write succeeded. */
  revalidate?: readonly string[];
  onFailure?: FailureReport;
}

export type WriteResult<T> = { ok: true; value: T } | { ok: false; error: unknown };

type Revalidate = (key: string) => unknown;

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** Runs a write against the given revalidation; `useWrite` binds it to the page's SWR cache. */
export async function runWrite<T>(write: Write<T>, revalidate: Revalidate): Promise<WriteResult<T>> {
  let value: T;
  try {
    value = await write.call();
  } catch (error) {
    if ((write.onFailure ?? "toast") === "toast") toast.error(`${write.action} failed: ${messageOf(error)}`);
    return { ok: false, error };
  }
  // Not awaited: the write is done when the host accepted it, and the reads
  // catch up on their own.
  for (const key of write.revalidate ?? []) void revalidate(key);
  return { ok: true, value };
}

/** The one way a component writes: the call, the failure toast, and a refresh of the reads it changed. */
export function useWrite() {
  const { mutate } = useSWRConfig();
  return useCallback(<T>(write: Write<T>) => runWrite(write, (key) => mutate(key)), [mutate]);
}
