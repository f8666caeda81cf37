import { describe, expect, it, vi } from "vitest";
import { isSameOrigin, probePath, probeTile, readProbeReply, readReplyBody, type ProbeResult } from "./probe";

const VMS = JSON.stringify([{ name: "web1", vcpus: 2, up: true, ip: null }, { name: "db" }]);

describe("the dot path into a reply", () => {
  it.each<[string, string, string, ProbeResult]>([
    ["the first VM's name", VMS, "0.name", { ok: true, value: "web1" }],
    ["a number as text", VMS, "0.vcpus", { ok: true, value: "2" }],
    ["a boolean as text", VMS, "0.up", { ok: true, value: "true" }],
    ["null as the empty text", VMS, "0.ip", { ok: true, value: "" }],
    ["an element that is an object", VMS, "0", { ok: false, error: "path resolves to an object; point at a scalar" }],
    ["no path at a list", VMS, "", { ok: false, error: "path resolves to an object; point at a scalar" }],
    ["a missing key", VMS, "x.y", { ok: false, error: "key 'x' not found" }],
    ["an index past the end", VMS, "2.name", { ok: false, error: "key '2' not found" }],
    ["a key of a list", VMS, "length", { ok: false, error: "key 'length' not found" }],
    ["empty segments are skipped", '{"data":{"count":7}}', ".data..count.", { ok: true, value: "7" }],
    ["a scalar reply", "42", "", { ok: true, value: "42" }],
    ["a text reply gives its first line", "42 ok\nmore", "", { ok: true, value: "42 ok" }],
    ["the body is trimmed, not its first line", "\n\n  up  \r\nrest", "whatever", { ok: true, value: "up  " }],
    ["an inherited name is no key", '{"a":1}', "constructor", { ok: false, error: "key 'constructor' not found" }],
  ])("%s", (_, body, path, expected) => expect(readReplyBody(body, path)).toEqual(expected));
});

describe("the host probe's answer", () => {
  it.each<[unknown, ProbeResult]>([
    [{ ok: true, value: "17" }, { ok: true, value: "17" }],
    [{ ok: true, value: 17 }, { ok: true, value: "17" }],
    [{ ok: false, error: "timed out after 5 s" }, { ok: false, error: "timed out after 5 s" }],
    [{ ok: false }, { ok: false, error: "unreachable" }],
    ["nonsense", { ok: false, error: "unreachable" }],
  ])("%o", (raw, expected) => expect(readProbeReply(raw)).toEqual(expected));
});

describe("same origin", () => {
  const origin = "http://127.0.0.1:8765";
  it.each([
    ["/api/vms", true],
    ["http://127.0.0.1:8765/api/host", true],
    ["//evil.example/x", false],
    ["https://127.0.0.1:8765/api/host", false],
    ["http://localhost:8765/api/host", false],
    ["https://metrics.example/api", false],
  ])("%s → %s", (target, expected) => expect(isSameOrigin(target, origin)).toBe(expected));
});

describe("reading a tile", () => {
  const origin = "http://127.0.0.1:8765";
  const answer = (body: string, status = 200) => vi.fn(async () => new Response(body, { status }));

  it("fetches a same-origin target itself and walks the path", async () => {
    const fetchFn = answer(VMS);
    expect(await probeTile({ kind: "http", target: "/api/vms", path: "0.name" }, origin, fetchFn)).toEqual({ ok: true, value: "web1" });
    expect(fetchFn).toHaveBeenCalledWith("/api/vms", { cache: "no-store" });
  });

  it("reads a foreign target only through the host's probe, with both parts encoded", async () => {
    const fetchFn = answer(JSON.stringify({ ok: true, value: "3" }));
    const target = "https://ci.example/api/prs?state=open&x=1";
    expect(await probeTile({ kind: "http", target, path: "data.count" }, origin, fetchFn)).toEqual({ ok: true, value: "3" });
    expect(fetchFn).toHaveBeenCalledTimes(1);
    expect(fetchFn.mock.calls[0]).toEqual([
      "/api/custom/probe?url=https%3A%2F%2Fci.example%2Fapi%2Fprs%3Fstate%3Dopen%26x%3D1&path=data.count",
      { cache: "no-store" },
    ]);
    expect(probePath(target, "")).toMatch(/&path=$/);
  });

  it.each<[string, ReturnType<typeof vi.fn>]>([
    ["a same-origin reply outside 2xx", answer("nope", 404)],
    ["a failed fetch", vi.fn(async () => Promise.reject(new TypeError("Failed to fetch")))],
  ])("%s is unreachable", async (_, fetchFn) => {
    expect(await probeTile({ kind: "http", target: "/api/x" }, origin, fetchFn)).toEqual({ ok: false, error: "unreachable" });
  });

  it("a probe refused by the host is unreachable, and a static tile reads nothing", async () => {
    expect(await probeTile({ kind: "http", target: "https://x.example" }, origin, answer("down", 502))).toEqual({ ok: false, error: "unreachable" });
    const fetchFn = answer("");
    expect(await probeTile({ kind: "static", target: "rack B" }, origin, fetchFn)).toEqual({ ok: true, value: "rack B" });
    expect(fetchFn).not.toHaveBeenCalled();
  });
});
