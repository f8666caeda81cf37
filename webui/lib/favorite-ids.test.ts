import { describe, expect, it } from "vitest";
import { parseFavoriteId, type FavoriteTarget } from "./favorite-ids";

describe("favourite ids", () => {
  it.each<[string, FavoriteTarget]>([
    ["vm:web1", { kind: "vm", name: "web1" }],
    ["vm:old-name", { kind: "vm", name: "old-name" }],
    ["ct:web1/redis", { kind: "ct", host: "web1", container: "redis" }],
    ["ct:web1/a/b", { kind: "ct", host: "web1", container: "a/b" }],
    ["ct:redis", { kind: "ct", host: null, container: "redis" }],
    ["ct:/redis", { kind: "ct", host: null, container: "redis" }],
    ["web1", { kind: "unknown", id: "web1" }],
  ])("%s", (id, expected) => expect(parseFavoriteId(id)).toEqual(expected));
});
