// Operator-defined metric tiles: their stored list, the dialog's draft and
// its validation, and how old a stale value reads.
import { isFields, str } from "./fields";
import { readJson, writeJson } from "./storage";

export const CUSTOM_TILES_KEY = "hypervisor.customTiles.v1";

export type TileKind = "http" | "static";

export interface CustomTile {
  id: string;
  name: string;
  kind: TileKind;
  /** "http": a URL or a same-origin path; "static": the text shown. */
  target: string;
  /** "http": an optional dot path into the JSON reply; "static": an optional URL opened on click. */
  path?: string;
  unit?: string;
  hint?: string;
  /** Seconds between reads; 0 reads only when the tile mounts or changes. */
  refreshSec: number;
}

export const REFRESH_CHOICES: ReadonlyArray<{ label: string; seconds: number }> = [
  { label: "30s", seconds: 30 },
  { label: "1m", seconds: 60 },
  { label: "5m", seconds: 300 },
  { label: "15m", seconds: 900 },
  { label: "manual", seconds: 0 },
];

export const NEW_TILE_REFRESH_SEC = 60;

function readTile(raw: unknown): CustomTile | undefined {
  if (!isFields(raw)) return undefined;
  const id = str(raw.id);
  const name = str(raw.name);
  const target = str(raw.target);
  const kind = raw.kind === "http" || raw.kind === "static" ? raw.kind : undefined;
  if (!id || name === undefined || target === undefined || !kind) return undefined;
  const refresh = raw.refreshSec;
  const tile: CustomTile = {
    id,
    name,
    kind,
    target,
    refreshSec: typeof refresh === "number" && Number.isFinite(refresh) && refresh >= 0 ? refresh : NEW_TILE_REFRESH_SEC,
  };
  for (const key of ["path", "unit", "hint"] as const) {
    const v = str(raw[key]);
    if (v) tile[key] = v;
  }
  return tile;
}

/** The stored tiles; a value that is not a list reads as none, and entries that are not tiles are dropped. */
export function readCustomTiles(): CustomTile[] {
  const stored = readJson(CUSTOM_TILES_KEY);
  if (!Array.isArray(stored)) return [];
  return stored.map(readTile).filter((t): t is CustomTile => t !== undefined);
}

export function saveCustomTiles(tiles: readonly CustomTile[]): void {
  writeJson(CUSTOM_TILES_KEY, tiles);
}

/** Replaces the tile with the same id, or appends it. */
export function putTile(tiles: readonly CustomTile[], tile: CustomTile): CustomTile[] {
  const at = tiles.findIndex((t) => t.id === tile.id);
  if (at < 0) return [...tiles, tile];
  const next = [...tiles];
  next[at] = tile;
  return next;
}

/** What the dialog edits: every field as typed. */
export interface TileDraft {
  name: string;
  kind: TileKind;
  target: string;
  path: string;
  unit: string;
  hint: string;
  refreshSec: number;
}

export const emptyDraft = (): TileDraft => ({ name: "", kind: "http", target: "", path: "", unit: "", hint: "", refreshSec: NEW_TILE_REFRESH_SEC });

export const draftOf = (t: CustomTile): TileDraft => ({
  name: t.name,
  kind: t.kind,
  target: t.target,
  path: t.path ?? "",
  unit: t.unit ?? "",
  hint: t.hint ?? "",
  refreshSec: t.refreshSec,
});

export interface DraftProblems {
  name?: string;
  target?: string;
}

export function draftProblems(d: TileDraft): DraftProblems {
  const problems: DraftProblems = {};
  if (d.name.trim() === "") problems.name = "Name is required.";
  if (d.kind === "http") {
    const target = d.target.trim();
    if (target === "") problems.target = "Source URL is required.";
    else if (!target.startsWith("/") && !target.startsWith("http://") && !target.startsWith("https://"))
      problems.target = "Use an http(s):// URL or a same-origin /path.";
  }
  return problems;
}

export const draftIsValid = (d: TileDraft) => Object.keys(draftProblems(d)).length === 0;

/** The definition a draft saves as: trimmed texts, blank optional fields left out. */
export function tileFromDraft(d: TileDraft, id: string): CustomTile {
  const tile: CustomTile = { id, name: d.name.trim(), kind: d.kind, target: d.target.trim(), refreshSec: d.refreshSec };
  for (const key of ["path", "unit", "hint"] as const) {
    const v = d[key].trim();
    if (v !== "") tile[key] = v;
  }
  return tile;
}

/** "1m ago" (never "0m"), "59m ago", then whole hours: "1h ago". */
export function staleAge(elapsedMs: number): string {
  const m = Math.max(1, Math.round(elapsedMs / 60_000));
  return m < 60 ? `${m}m ago` : `${Math.floor(m / 60)}h ago`;
}

/** A fresh tile id; a page served over plain http on another name than localhost has no randomUUID. */
export function newTileId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = [...bytes].map((b) => b.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}
