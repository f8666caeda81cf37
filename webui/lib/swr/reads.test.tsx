import { renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { SWRConfig } from "swr";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useHealthRead } from "./use-health-read";
import { useHealthSummary } from "./use-health-summary";
import { useHostname } from "./use-hostname";
import { useLogApplianceWatch } from "./use-log-appliance-watch";
import { useNetworkingHealth } from "./use-networking-health";
import { useVm } from "./use-vm";

const fresh = ({ children }: { children: ReactNode }) => (
  <SWRConfig value={{ provider: () => new Map(), dedupingInterval: 0 }}>{children}</SWRConfig>
);

/** Answers fetches by path; anything else is a 404. */
function serve(routes: Record<string, { status?: number; body: unknown }>) {
  const fetchMock = vi.fn(async (url: string) => {
    const r = routes[url];
    if (!r) return new Response("not found", { status: 404 });
    return new Response(typeof r.body === "string" ? r.body : JSON.stringify(r.body), { status: r.status ?? 200 });
  });
  vi.stubGlobal("fetch", fetchMock);
  return fetchMock;
}

const readsOf = (fetchMock: ReturnType<typeof serve>, url: string) => fetchMock.mock.calls.filter(([u]) => u === url).length;

afterEach(() => vi.unstubAllGlobals());

describe("useVm", () => {
  // A mounted read starts its fetch while mounting, so "nothing fetched once
  // mounted" means nothing will be.
  it.each([undefined, null, ""])("reads nothing without a name (%o)", (name) => {
    const fetchMock = serve({});
    const { result } = renderHook(() => useVm(name), { wrapper: fresh });
    expect(fetchMock).not.toHaveBeenCalled();
    expect(result.current.data).toBeUndefined();
  });

  it("reads the record under its encoded name", async () => {
    const fetchMock = serve({ "/api/vms/web%201": { body: { name: "web 1", state: "running" } } });
    const { result } = renderHook(() => useVm("web 1"), { wrapper: fresh });
    expect(fetchMock).toHaveBeenCalledTimes(1);
    // The record reads as the console's type: the ownership it always carries is there even when not sent.
    await waitFor(() => expect(result.current.data).toEqual({ name: "web 1", state: "running", ownership: {} }));
  });
});

describe("a URL read by two indicators", () => {
  const MESH = "/api/tollhaven-connect-check";
  const both = {
    "mesh first": () => ({ mesh: useHealthRead("mesh"), networking: useNetworkingHealth() }),
    "networking first": () => {
      const networking = useNetworkingHealth();
      return { mesh: useHealthRead("mesh"), networking };
    },
  };

  it.each(Object.entries(both))("gives the same result whichever asks first (%s)", async (_, hook) => {
    const fetchMock = serve({ [MESH]: { status: 503, body: { available: true, state: "down" } } });
    const { result } = renderHook(hook, { wrapper: fresh });
    await waitFor(() => expect(result.current.mesh.error).toBeDefined());
    // The mesh indicator sees a failed read; the networking dot reads the body anyway.
    expect(result.current.mesh.dot).toEqual({ tone: "red", pulse: false });
    expect(result.current.mesh.problem).toBe("tollhaven-connect-check 503");
    expect(result.current.networking).toEqual({ tone: "red", pulse: false });
    expect(readsOf(fetchMock, MESH)).toBe(1);
  });
});

describe("the summary dot", () => {
  it("counts a health answer sent with a failing status", async () => {
    serve({
      "/api/dns-check": { body: { state: "ok" } },
      "/api/power/health": { status: 503, body: { dot: "red" } },
    });
    const { result } = renderHook(() => useHealthSummary(), { wrapper: fresh });
    await waitFor(() => expect(result.current.tone).toBe("red"), { timeout: 3000 });
  });
});

describe("useHostname", () => {
  it.each([
    ["a name", { body: { hostname: "demo-host" } }, "demo-host"],
    ["a failed read", { status: 500, body: { hostname: "ignored" } }, ""],
    ["an answer without a name", { body: { hostname: 7 } }, ""],
  ])("%s", async (_, reply, expected) => {
    const fetchMock = serve({ "/api/hostname": reply });
    const { result } = renderHook(() => useHostname(), { wrapper: fresh });
    await waitFor(() => expect(fetchMock).toHaveBeenCalled());
    await waitFor(() => expect(result.current).toBe(expected));
  });
});

describe("the log appliance watch", () => {
  it("reads telemetry only for log appliances, and alarms on red", async () => {
    const fetchMock = serve({ "/api/telemetry/health": { body: { status: "red" } } });
    const other = renderHook(() => useLogApplianceWatch("web1"), { wrapper: fresh });
    const logs = renderHook(() => useLogApplianceWatch("VELLMOOR-LOGS-1"), { wrapper: fresh });
    await waitFor(() => expect(logs.result.current.alarm).toBe(true));
    expect(other.result.current).toEqual({ telemetry: undefined, alarm: false });
    expect(readsOf(fetchMock, "/api/telemetry/health")).toBe(1);
  });
});
