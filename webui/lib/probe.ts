// How a custom tile reads its value: a same-origin target directly, any
// other through the host's probe, and the dot path walked into the reply.
import { fieldsOf, str } from "./fields";
import type { CustomTile } from "./custom-tiles";

export type ProbeResult = { ok: true; value: string } | { ok: false; error: string };

export const UNREACHABLE = "unreachable";
const failed = (error: string): ProbeResult => ({ ok: false, error });

const asText = (v: unknown): string => (v === null ? "" : String(v));

/** Walks `path` ("data.count", "0.name") into a parsed JSON value. */
export function walkJson(value: unknown, path: string): ProbeResult {
  let current = value;
  for (const segment of path.split(".")) {
    if (segment === "") continue;
    if (typeof current === "object" && current !== null && !Array.isArray(current) && Object.hasOwn(current, segment)) {
      current = (current as Record<string, unknown>)[segment];
    } else if (Array.isArray(current) && /^\d+$/.test(segment) && Number(segment) < current.length) {
      current = current[Number(segment)];
    } else {
      return failed(`key '${segment}' not found`);
    }
  }
  if (typeof current === "object" && current !== null) return failed("path resolves to an object; point at a scalar");
  return { ok: true, value: asText(current) };
}

/** A reply body: JSON is walked; any other text gives its first line. */
export function readReplyBody(body: string, path: string): ProbeResult {
  let parsed: unknown;
  try {
    parsed = JSON.parse(body);
  } catch {
    return { ok: true, value: body.trim().split(/\r?\n/, 1)[0] ?? "" };
  }
  return walkJson(parsed, path);
}

/** The host probe's answer; anything else than `ok` with a text reads as unreachable. */
export function readProbeReply(raw: unknown): ProbeResult {
  const f = fieldsOf(raw);
  if (f.ok === true) return { ok: true, value: str(f.value) ?? asText(f.value ?? null) };
  return failed(str(f.error) || UNREACHABLE);
}

/**
 * Whether the browser may fetch the target itself. "/x" is the console's own
 * origin; "//elsewhere/x" is not, though it starts with "/" too.
 */
export function isSameOrigin(target: string, origin: string): boolean {
  try {
    return new URL(target, origin).origin === origin;
  } catch {
    return false;
  }
}

export const probePath = (target: string, path: string) =>
  `/api/custom/probe?url=${encodeURIComponent(target)}&path=${encodeURIComponent(path)}`;

type Fetch = (input: string, init?: RequestInit) => Promise<Response>;

/** A tile's value now. Never rejects: every failure is a result. */
export async function probeTile(
  tile: Pick<CustomTile, "kind" | "target" | "path">,
  origin: string = window.location.origin,
  fetchFn: Fetch = (input, init) => fetch(input, init),
): Promise<ProbeResult> {
  if (tile.kind === "static") return { ok: true, value: tile.target };
  const path = tile.path ?? "";
  try {
    if (isSameOrigin(tile.target, origin)) {
      const res = await fetchFn(tile.target, { cache: "no-store" });
      if (!res.ok) return failed(UNREACHABLE);
      return readReplyBody(await res.text(), path);
    }
    const res = await fetchFn(probePath(tile.target, path), { cache: "no-store" });
    if (!res.ok) return failed(UNREACHABLE);
    return readProbeReply(await res.json());
  } catch {
    return failed(UNREACHABLE);
  }
}
