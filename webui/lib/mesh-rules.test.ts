import { describe, expect, it } from "vitest";
import type { MeshDns, MeshNode, MeshNodeList } from "./mesh";
import { readCreatedKey, readMeshNodes, readPreauthKeys } from "./mesh-answers";
import {
  dnsTiles,
  endpointBadge,
  errorDetail,
  keyFlags,
  keyUseText,
  mainArea,
  needsCliSetup,
  peerKind,
  relativeAge,
  remainingTime,
  shortKey,
  shownEmail,
  sortPeers,
  tagLabel,
  unusedKeysText,
  urlHost,
  withoutScheme,
} from "./mesh-rules";

const node = (name: string, extra: Partial<MeshNode> = {}): MeshNode => ({ id: name, name, online: false, user: "ops", tags: [], ...extra });
const list = (nodes: MeshNode[], extra: Partial<MeshNodeList> = {}): MeshNodeList => ({ available: true, nodes, ...extra });

describe("the control server's URL", () => {
  it.each([
    ["https://mesh.example.net", "mesh.example.net", "mesh.example.net"],
    ["http://10.0.0.1:8080/", "10.0.0.1:8080/", "10.0.0.1:8080"],
    ["https://mesh.example.net/path?x=1", "mesh.example.net/path?x=1", "mesh.example.net"],
    ["mesh.example.net", "mesh.example.net", "mesh.example.net"],
  ])("%s reads %s, host %s", (url, shown, host) => {
    expect(withoutScheme(url)).toBe(shown);
    expect(urlHost(url)).toBe(host);
  });
});

describe("endpointBadge", () => {
  it.each([
    ["aws-failover", "AWS failover", "amber"],
    ["on-prem", "on-prem", "emerald"],
    ["eu-west", "eu-west", "emerald"],
  ])("%s → %s in %s", (endpoint, text, tone) => {
    expect(endpointBadge(endpoint)).toEqual({ text, tone });
  });
});

describe("mainArea: the first rule that holds", () => {
  const peers = list([node("a")]);
  it.each([
    ["locked, nothing known", { authLoaded: true, authorized: false, nodes: undefined, nodesError: undefined }, "authorise"],
    ["locked with an error", { authLoaded: true, authorized: false, nodes: undefined, nodesError: new Error("x") }, "authorise"],
    ["locked but peers known", { authLoaded: true, authorized: false, nodes: peers, nodesError: undefined }, "peers"],
    ["auth not loaded yet", { authLoaded: false, authorized: false, nodes: undefined, nodesError: undefined }, "loading"],
    ["error, no peers", { authLoaded: true, authorized: true, nodes: undefined, nodesError: new Error("x") }, "unreachable"],
    ["error, empty list", { authLoaded: true, authorized: true, nodes: list([]), nodesError: new Error("x") }, "unreachable"],
    ["error, peers known", { authLoaded: true, authorized: true, nodes: peers, nodesError: new Error("x") }, "peers"],
    ["loading", { authLoaded: true, authorized: true, nodes: undefined, nodesError: undefined }, "loading"],
    ["empty", { authLoaded: true, authorized: true, nodes: list([]), nodesError: undefined }, "empty"],
    // Not available, no nodes and no error: simply no peers.
    ["unavailable, no error", { authLoaded: true, authorized: true, nodes: list([], { available: false }), nodesError: undefined }, "empty"],
  ] as const)("%s → %s", (_, state, area) => {
    expect(mainArea(state)).toBe(area);
  });
});

describe("errorDetail", () => {
  it.each([
    ["the list's own reason", list([], { available: false, reason: "key locked" }), new Error("GET /api/mesh/nodes -> 502: x"), "key locked"],
    ["a JSON body's reason", undefined, new Error('GET /api/mesh/nodes -> 502: {"reason": "control plane down"}'), "control plane down"],
    ["a JSON body without a string reason", undefined, new Error('GET /api/mesh/nodes -> 502: {"reason": 5}'), '{"reason": 5}'],
    ["plain text, trimmed", undefined, new Error("GET /api/mesh/nodes -> 502:   cannot reach mesh.example  \n"), "cannot reach mesh.example"],
    ["arrow without blanks", undefined, new Error("GET /x->503:down"), "down"],
    ["a message without a status", undefined, new Error("Failed to fetch"), "Failed to fetch"],
    ["a thrown text", undefined, "boom", "boom"],
    ["nothing at all", undefined, undefined, "unknown error"],
    // A reason only counts when the list says it is not available.
    ["available list with a reason", list([], { available: true, reason: "stale" }), undefined, "unknown error"],
  ])("%s", (_, nodes, error, detail) => {
    expect(errorDetail(nodes, error)).toBe(detail);
  });
});

describe("peerKind", () => {
  it.each([
    [node("edda-iPhone"), "phone"],
    [node("pixel", { tags: ["tag:Android-ish", "tag:mobile"] }), "phone"],
    [node("tablet", { tags: ["tag:ios"] }), "phone"],
    [node("MacBook-Pro"), "laptop"],
    [node("work-laptop", { tags: ["tag:mesh-vms"] }), "laptop"],
    [node("ambrel-host"), "server"],
    [node("build-server"), "server"],
    [node("plain", { tags: ["tag:mesh-vms"] }), "server"],
    [node("plain", { tags: ["tag:mesh-cts"] }), "drive"],
    [node("sensor"), "activity"],
  ])("%o → %s", (n, kind) => {
    expect(peerKind(n)).toBe(kind);
  });

  it("shows tags without their prefix", () => {
    expect(["tag:mesh-cts", "plain", "tag:"].map(tagLabel)).toEqual(["mesh-cts", "plain", ""]);
  });
});

describe("sortPeers", () => {
  it("puts online peers first, then sorts by name", () => {
    const sorted = sortPeers([node("b"), node("a"), node("c", { online: true }), node("B2", { online: true })]);
    expect(sorted.map((n) => n.name)).toEqual(["B2", "c", "a", "b"]);
  });
});

describe("shownEmail", () => {
  it.each([
    [{ user: "ops", user_email: "ops@x.net" }, "ops@x.net"],
    [{ user: "ops@x.net", user_email: "ops@x.net" }, undefined],
    [{ user: "ops" }, undefined],
  ])("%o → %s", (n, shown) => {
    expect(shownEmail(n)).toBe(shown);
  });
});

describe("relative ages and remaining time", () => {
  const now = Date.parse("2026-06-01T12:00:00Z");
  const ago = (s: number) => new Date(now - s * 1000).toISOString();
  const ahead = (s: number) => new Date(now + s * 1000).toISOString();

  it.each([
    [ago(0), "0s ago"],
    [ago(59), "59s ago"],
    [ago(60), "1m ago"],
    [ago(89), "1m ago"],
    [ago(90), "2m ago"],
    [ago(3599), "60m ago"],
    [ago(5400), "2h ago"],
    [ago(86399), "24h ago"],
    [ago(86400), "1d ago"],
    [ago(5_183_999), "60d ago"],
    [ago(5_184_000), "2mo ago"],
    [ahead(3600), "0s ago"],
    ["not a date", "—"],
    [undefined, "—"],
  ])("%s → %s", (date, text) => {
    expect(relativeAge(date, now)).toBe(text);
  });

  it.each([
    [ahead(90 * 60), "2h from now"],
    [ahead(3 * 86400), "3d from now"],
    [ahead(45), "45s from now"],
    [ago(10), "0s from now"],
    [undefined, "never"],
    ["garbage", "—"],
  ])("a key expiring %s reads %s", (expiration, text) => {
    expect(remainingTime(expiration, now)).toBe(text);
  });
});

describe("the DNS strip", () => {
  const dns = (extra: Partial<MeshDns> = {}, derp: Partial<MeshDns["derp"]> = {}): MeshDns => ({
    base_domain: "ts.example",
    upstream: ["10.0.0.1", "1.1.1.1"],
    magic_dns: true,
    override_local_dns: false,
    ...extra,
    derp: { self_hosted: false, ...derp },
  });
  const view = (d: MeshDns) => dnsTiles(d).map((t) => [t.label, t.value, t.hint, t.accent]);

  it.each([
    [
      "public relays, Magic DNS additive",
      dns(),
      [
        ["Base domain", "ts.example", "tailnet split-DNS suffix", "brand"],
        ["Upstream", "10.0.0.1, 1.1.1.1", "resolver for non-tailnet names", "brand"],
        ["Magic DNS", "on", "additive only", "ok"],
        ["DERP", "tailscale public", "Tailscale Inc. DERP fleet", "muted"],
      ],
    ],
    [
      "own relays with regions and a cost",
      dns({ upstream: [], magic_dns: false, override_local_dns: true }, { self_hosted: true, source: "own-derp", regions: ["ams", "fra"], url: "https://d", cost_estimate_usd_per_month: 11.4 }),
      [
        ["Base domain", "ts.example", "tailnet split-DNS suffix", "brand"],
        ["Upstream", "—", "resolver for non-tailnet names", "brand"],
        ["Magic DNS", "off", "overrides local DNS", "muted"],
        ["DERP", "own-derp", "ams · fra", "brand"],
        ["Cost", "~$11.4/mo", "DERP fleet: 3 × Fargate Spot ARM + secrets + S3", "brand"],
      ],
    ],
    [
      "own relays by URL, a cost of 0",
      dns({}, { self_hosted: true, source: "x", url: "https://derp.example", cost_estimate_usd_per_month: 0 }),
      [
        ["Base domain", "ts.example", "tailnet split-DNS suffix", "brand"],
        ["Upstream", "10.0.0.1, 1.1.1.1", "resolver for non-tailnet names", "brand"],
        ["Magic DNS", "on", "additive only", "ok"],
        ["DERP", "x", "https://derp.example", "brand"],
        ["Cost", "~$0/mo", "DERP fleet: 3 × Fargate Spot ARM + secrets + S3", "brand"],
      ],
    ],
  ])("%s", (_, d, tiles) => {
    expect(view(d)).toEqual(tiles);
  });

  it("says operator-run relays when self-hosted without regions or URL", () => {
    expect(dnsTiles(dns({}, { self_hosted: true, source: "x", regions: [] }))[3].hint).toBe("operator-run relays");
  });
});

describe("invitations", () => {
  it.each([
    [1, "(1 unused key)"],
    [2, "(2 unused keys)"],
    [0, "(0 unused keys)"],
  ])("%i → %s", (n, text) => {
    expect(unusedKeysText(n)).toBe(text);
  });

  it.each([
    [{ ephemeral: false, reusable: false, used: false }, ["single-use:muted"]],
    [{ ephemeral: true, reusable: false, used: false }, ["ephemeral:emerald"]],
    [{ ephemeral: true, reusable: true, used: true }, ["ephemeral:emerald", "reusable:emerald", "used:muted"]],
    [{ ephemeral: false, reusable: false, used: true }, ["used:muted"]],
  ])("flags of %o", (k, flags) => {
    expect(keyFlags(k).map((f) => `${f.label}:${f.tone}`)).toEqual(flags);
  });

  it("shows the first 16 characters of a key", () => {
    expect(shortKey("0123456789abcdefXYZ")).toBe("0123456789abcdef…");
  });

  it.each([
    [{ ephemeral: true, reusable: true }, ", ephemeral, reusable."],
    [{ ephemeral: false, reusable: false }, ", single-use."],
  ])("the enrolment result's use of %o", (k, text) => {
    expect(keyUseText(k)).toBe(text);
  });
});

describe("the 1Password refusal that needs the one-time setup", () => {
  it.each([
    ["[ERROR] couldn't connect: please Integrate with 1Password CLI in the app", true],
    ["INTEGRATE WITH 1PASSWORD CLI", true],
    ["the 1Password CLI (op) is not installed on this host", false],
  ])("%s → %s", (error, setup) => {
    expect(needsCliSetup(error)).toBe(setup);
  });
});

describe("reading the host's mesh answers", () => {
  it("keeps nodes with an id and a name, ids as text, and drops wrong types", () => {
    const read = readMeshNodes({
      available: true,
      nodes: [
        { id: 7, name: "a", online: "yes", tags: ["tag:x", 3] },
        { id: "8", name: "" },
        { name: "no-id" },
        { id: "9", name: "b", ipv4: 5, user_email: "" },
      ],
    });
    expect(read.nodes).toEqual([
      { id: "7", name: "a", online: false, user: "", tags: ["tag:x"] },
      { id: "9", name: "b", online: false, user: "", tags: [] },
    ]);
  });

  it("reads a key without expiration as one that never expires", () => {
    const keys = readPreauthKeys({ available: true, keys: [{ user: "ops", user_id: "3", key: "k1", expiration: null }, { key: "no-user-id" }] });
    expect(keys.keys).toEqual([{ user: "ops", user_id: 3, key: "k1", ephemeral: false, reusable: false, used: false }]);
    expect(remainingTime(keys.keys[0].expiration, 0)).toBe("never");
  });

  it("refuses a created key without its install command", () => {
    expect(readCreatedKey({ key: "k" })).toBeUndefined();
    expect(readCreatedKey({ key: "k", install_cmd: "curl x | sh", user: "ops", reusable: true })).toEqual({
      user: "ops",
      key: "k",
      install_cmd: "curl x | sh",
      ephemeral: false,
      reusable: true,
    });
  });
});
