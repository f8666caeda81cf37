// Readers for the fields of a host answer. The host API is another program:
// any field may be missing, null or of another type than the console expects,
// so an answer is read field by field and whatever does not fit is left out.

export type Fields = Record<string, unknown>;

/** Shown where a number or a text from the host is missing or unreadable. */
export const MISSING = "—";

export const isFields = (v: unknown): v is Fields => typeof v === "object" && v !== null && !Array.isArray(v);

/** The answer's fields; any other JSON value (null, a list, a text) has none. */
export const fieldsOf = (v: unknown): Fields => (isFields(v) ? v : {});

export const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);
export const str = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);
export const bool = (v: unknown): boolean | undefined => (typeof v === "boolean" ? v : undefined);

/** Like `num`, but keeps an explicit null (a field the host says it does not know). */
export const numOrNull = (v: unknown): number | null | undefined => (v === null ? null : num(v));
export const strOrNull = (v: unknown): string | null | undefined => (v === null ? null : str(v));

/** The texts of a list; anything else in it is dropped. */
export const strings = (v: unknown): string[] | undefined =>
  Array.isArray(v) ? v.filter((s): s is string => typeof s === "string") : undefined;

/** The entries of a list that are objects, each read by `read`. */
export function records<T>(v: unknown, read: (f: Fields) => T | undefined): T[] | undefined {
  if (!Array.isArray(v)) return undefined;
  return v.filter(isFields).map(read).filter((x): x is T => x !== undefined);
}

/** Drops the fields that were left undefined, so the result reads like the answer. */
export function defined<T extends object>(o: T): T {
  return Object.fromEntries(Object.entries(o).filter(([, v]) => v !== undefined)) as T;
}

/** A number with fixed decimals, or "—". */
export const fixed = (v: number | null | undefined, digits: number): string =>
  v === undefined || v === null ? MISSING : v.toFixed(digits);

/** A whole number, or "—". */
export const whole = (v: number | null | undefined): string => (v === undefined || v === null ? MISSING : String(Math.round(v)));

/** A value to show as it is, or "—". */
export const shown = (v: string | number | null | undefined): string =>
  v === undefined || v === null || v === "" ? MISSING : String(v);
