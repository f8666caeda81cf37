import { renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { SWRConfig } from "swr";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FleetFitProvider, useFit } from "./use-fit";
import { useContainers } from "./use-containers";

const fresh = ({ children }: { children: ReactNode }) => (
  <SWRConfig value={{ provider: () => new Map(), dedupingInterval: 0 }}>{children}</SWRConfig>
);
const inFleet = ({ children }: { children: ReactNode }) => fresh({ children: <FleetFitProvider>{children}</FleetFitProvider> });

function serve(routes: Record<string, { status?: number; body: unknown }>) {
  const fetchMock = vi.fn(async (url: string) => {
    const r = routes[url];
    if (!r) return new Response("not found", { status: 404 });
    return new Response(JSON.stringify(r.body), { status: r.status ?? 200 });
  });
  vi.stubGlobal("fetch", fetchMock);
  return fetchMock;
}
const urls = (fetchMock: ReturnType<typeof serve>) => fetchMock.mock.calls.map(([u]) => u).sort();

const verdict = (v: string) => ({ verdict: v, days_of_data: 3 });
afterEach(() => vi.unstubAllGlobals());

describe("fit verdicts on the dashboard", () => {
  const cards = () => ({ a: useFit("a"), b: useFit("b"), new1: useFit("new 1") });

  it("come from one read of the fleet's, and a VM it does not name reads its own", async () => {
    const fetchMock = serve({
      "/api/fit": { body: { a: verdict("fit"), b: verdict("learning"), junk: 3 } },
      "/api/vms/new%201/fit": { body: verdict("learning") },
    });
    const { result } = renderHook(cards, { wrapper: inFleet });
    await waitFor(() => expect(result.current.new1?.verdict).toBe("learning"));
    expect(result.current.a?.verdict).toBe("fit");
    expect(result.current.b?.verdict).toBe("learning");
    expect(urls(fetchMock)).toEqual(["/api/fit", "/api/vms/new%201/fit"]);
  });

  it("fall back to one read per VM when the fleet's read fails", async () => {
    const fetchMock = serve({ "/api/vms/a/fit": { body: verdict("fit") }, "/api/vms/b/fit": { body: verdict("fit") }, "/api/vms/new%201/fit": { body: verdict("fit") } });
    const { result } = renderHook(cards, { wrapper: inFleet });
    await waitFor(() => expect(result.current.b?.verdict).toBe("fit"));
    expect(urls(fetchMock)).toEqual(["/api/fit", "/api/vms/a/fit", "/api/vms/b/fit", "/api/vms/new%201/fit"]);
  });

  it("are read one by one outside the dashboard, and not at all while the fleet's read is off", async () => {
    const fetchMock = serve({ "/api/vms/a/fit": { body: verdict("over-provisioned") } });
    const single = renderHook(() => useFit("a"), { wrapper: fresh });
    await waitFor(() => expect(single.result.current?.verdict).toBe("over-provisioned"));
    expect(urls(fetchMock)).toEqual(["/api/vms/a/fit"]);

    const off = ({ children }: { children: ReactNode }) => fresh({ children: <FleetFitProvider enabled={false}>{children}</FleetFitProvider> });
    fetchMock.mockClear();
    renderHook(() => useFit("a"), { wrapper: off });
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

describe("useContainers", () => {
  it("reads a VM's containers under its encoded name, and nothing without a host", async () => {
    const fetchMock = serve({ "/api/vms/web%201/containers": { body: { count: 1, containers: [{ name: "redis", state: "running" }, { state: "x" }] } } });
    const { result } = renderHook(() => ({ some: useContainers("web 1"), none: useContainers(null) }), { wrapper: fresh });
    await waitFor(() => expect(result.current.some.data).toEqual({ count: 1, containers: [{ name: "redis", state: "running" }] }));
    expect(result.current.none.data).toBeUndefined();
    expect(urls(fetchMock)).toEqual(["/api/vms/web%201/containers"]);
  });
});
