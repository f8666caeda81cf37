import { ApiError } from "@/lib/api";
import type { Reading } from "@/lib/health";

/** A failed read in its own short words: "<tag> <status>" for a reply outside 2xx, else the error's message. */
export function readProblem(tag: string, error: unknown): string {
  if (error instanceof ApiError) return `${tag} ${error.status}`;
  return error instanceof Error ? error.message : String(error);
}

/**
 * Some readers take a health answer whatever its HTTP status, because a failing
 * service still says how in its JSON body; others treat any reply outside 2xx
 * as a failed read. Both read the same URL, and a URL has one cache entry, so
 * they share the one fetcher (which rejects such a reply) and the first kind
 * turns the rejected reply back into its answer here. That way the result of a
 * read never depends on which component happened to fetch it.
 */
export function answerWhateverStatus<T>({ data, error }: Reading<T>): Reading<T> {
  if (error instanceof ApiError) {
    try {
      return { data: JSON.parse(error.body) as T };
    } catch {
      // Not JSON: a failed read, as it would be for any reader.
    }
  }
  return { data, error };
}
