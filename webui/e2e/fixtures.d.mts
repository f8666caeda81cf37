/** The healthy answers by request path; `now` is the current time in Unix seconds. */
export function healthyAnswers(now: number): Record<string, unknown>;

/** The answers to the Telemetry and Alerts pages' own reads, by request path. */
export function pageAnswers(now: number): Record<string, unknown>;

/** The answers to the VM detail page's reads for "db1", by request path with its query. */
export function detailAnswers(now: number): Record<string, unknown>;

export interface MalformedAnswer {
  label: string;
  status: number;
  body: string;
}

/** Wrong answers to a read whose healthy answer is `healthy`. */
export function malformedAnswers(healthy: unknown): MalformedAnswer[];
