import { describe, expect, it } from "vitest";
import {
  CUSTOM_TILES_KEY,
  draftProblems,
  emptyDraft,
  newTileId,
  putTile,
  readCustomTiles,
  staleAge,
  tileFromDraft,
  type CustomTile,
  type TileDraft,
} from "./custom-tiles";
import { nextTileState, initialTileState } from "./tile-state";

const tile: CustomTile = { id: "t1", name: "PRs", kind: "http", target: "/api/vms", refreshSec: 60 };

describe("stored tiles", () => {
  it.each<[string, string | null, CustomTile[]]>([
    ["nothing stored", null, []],
    ["not JSON", "{oops", []],
    ["an object", '{"id":"t1"}', []],
    ["a text", '"tiles"', []],
    ["a list", JSON.stringify([tile]), [tile]],
    [
      "a list with entries that are not tiles",
      JSON.stringify([null, 3, { id: "x" }, { ...tile, kind: "ftp" }, tile, { ...tile, id: "t2", refreshSec: "soon", unit: "", hint: "h" }]),
      [tile, { ...tile, id: "t2", refreshSec: 60, hint: "h" }],
    ],
  ])("%s", (_, stored, expected) => {
    if (stored !== null) localStorage.setItem(CUSTOM_TILES_KEY, stored);
    expect(readCustomTiles()).toEqual(expected);
  });

  it("replaces a tile with the same id in place, else appends", () => {
    const other = { ...tile, id: "t2" };
    expect(putTile([tile, other], { ...tile, name: "Renamed" }).map((t) => t.name)).toEqual(["Renamed", "PRs"]);
    expect(putTile([tile], other)).toEqual([tile, other]);
  });
});

describe("the tile dialog's rules", () => {
  const draft = (d: Partial<TileDraft>): TileDraft => ({ ...emptyDraft(), name: "PRs", target: "/api/vms", ...d });
  it.each<[string, Partial<TileDraft>, object]>([
    ["valid", {}, {}],
    ["empty name", { name: "  " }, { name: "Name is required." }],
    ["empty URL", { target: " " }, { target: "Source URL is required." }],
    ["no scheme", { target: "ci.example/api" }, { target: "Use an http(s):// URL or a same-origin /path." }],
    ["another scheme", { target: "ftp://x" }, { target: "Use an http(s):// URL or a same-origin /path." }],
    ["an https URL", { target: "https://ci.example/api" }, {}],
    ["a static note needs no source", { kind: "static", target: "" }, {}],
    ["both", { name: "", target: "" }, { name: "Name is required.", target: "Source URL is required." }],
  ])("%s", (_, d, expected) => expect(draftProblems(draft(d))).toEqual(expected));

  it("saves trimmed texts and leaves blank optional fields out", () => {
    const saved = tileFromDraft({ name: " PRs ", kind: "http", target: " /api/vms ", path: " 0.name ", unit: " ", hint: "open", refreshSec: 0 }, "id1");
    expect(saved).toEqual({ id: "id1", name: "PRs", kind: "http", target: "/api/vms", path: "0.name", hint: "open", refreshSec: 0 });
  });

  it("makes distinct version 4 ids", () => {
    const a = newTileId();
    expect(a).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(newTileId()).not.toBe(a);
  });
});

describe("the age of a stale value", () => {
  it.each([
    [0, "1m ago"],
    [10_000, "1m ago"],
    [89_000, "1m ago"],
    [91_000, "2m ago"],
    [59 * 60_000, "59m ago"],
    [60 * 60_000, "1h ago"],
    [119 * 60_000, "1h ago"],
    [26 * 3_600_000, "26h ago"],
  ])("%i ms → %s", (ms, text) => expect(staleAge(ms)).toBe(text));
});

describe("a tile's state over its reads", () => {
  it("loads, shows a value, keeps it stale after a failure, and clears on the next success", () => {
    const ok = nextTileState(initialTileState, { ok: true, value: "7" }, 1000);
    expect(ok).toEqual({ loading: false, value: "7", stale: false, staleSince: 1000 });
    const failed = nextTileState(ok, { ok: false, error: "unreachable" }, 2000);
    expect(failed).toEqual({ loading: false, value: "7", stale: true, staleSince: 1000, error: "unreachable" });
    const again = nextTileState(failed, { ok: false, error: "" }, 3000);
    expect(again).toMatchObject({ value: "7", stale: true, staleSince: 1000, error: "unreachable" });
    expect(nextTileState(again, { ok: true, value: "8" }, 4000)).toEqual({ loading: false, value: "8", stale: false, staleSince: 4000 });
  });

  it("a first read that fails is an error without a stale value", () => {
    expect(nextTileState(initialTileState, { ok: false, error: "key 'x' not found" }, 1)).toEqual({
      loading: false,
      value: undefined,
      stale: false,
      staleSince: undefined,
      error: "key 'x' not found",
    });
  });
});
