// What a custom tile shows, as a pure function of its read results.
import { UNREACHABLE, type ProbeResult } from "./probe";

export interface TileState {
  /** No value yet and a read is running. */
  loading: boolean;
  value?: string;
  /** `value` is from an earlier read; the last one failed. */
  stale: boolean;
  /** When the shown value was read (ms since the epoch). */
  staleSince?: number;
  error?: string;
}

export const initialTileState: TileState = { loading: true, stale: false };

export function nextTileState(state: TileState, result: ProbeResult, at: number): TileState {
  if (result.ok) return { loading: false, value: result.value, stale: false, staleSince: at };
  const hasValue = state.value !== undefined;
  return {
    loading: false,
    value: state.value,
    stale: hasValue,
    staleSince: state.staleSince,
    error: result.error || UNREACHABLE,
  };
}
