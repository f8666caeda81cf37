import { afterEach, describe, expect, it, vi } from "vitest";
import { api, checkedJsonFetcher } from "./api";

function mockFetch(status: number, body: string) {
  const fetchMock = vi.fn(async (_url: string, _init?: RequestInit) => new Response(status === 204 ? null : body, { status }));
  vi.stubGlobal("fetch", fetchMock);
  return fetchMock;
}

afterEach(() => vi.unstubAllGlobals());

describe("api client", () => {
  it("rejects with method, path, status and body text", async () => {
    mockFetch(500, "boom");
    await expect(api.reboot("a")).rejects.toThrow("POST /api/vms/a/reboot -> 500: boom");
  });

  it("keeps the body of a conflict as the operator's explanation", async () => {
    mockFetch(409, "already running");
    await expect(api.start("web1")).rejects.toThrow("POST /api/vms/web1/start -> 409: already running");
  });

  it("resolves a 204 to nothing", async () => {
    mockFetch(204, "");
    await expect(api.ackCrashRestart("a")).resolves.toBeUndefined();
  });

  it("resolves other successes to the parsed body", async () => {
    mockFetch(200, '[{"name":"web1"}]');
    await expect(api.listVms()).resolves.toEqual([{ name: "web1" }]);
  });

  it("treats an empty successful body as done, not as a failure", async () => {
    mockFetch(200, "");
    await expect(api.shutdown("a")).resolves.toBeUndefined();
  });

  it("percent-encodes names and sends JSON bodies without caching", async () => {
    const fetchMock = mockFetch(200, "{}");
    await api.deleteVm("a b/../c");
    await api.revertSnapshot("vm 1", "snap/2");
    const [path, init] = fetchMock.mock.calls[0];
    expect(path).toBe("/api/vms/a%20b%2F..%2Fc");
    expect(init).toMatchObject({
      method: "DELETE",
      cache: "no-store",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ confirm: "a b/../c" }),
    });
    expect(fetchMock.mock.calls[1][0]).toBe("/api/vms/vm%201/snapshots/snap%2F2/revert");
  });

  it("sends no body or content type when there is nothing to send", async () => {
    const fetchMock = mockFetch(200, "{}");
    await api.pause("x");
    const init = fetchMock.mock.calls[0][1]!;
    expect(init.body).toBeUndefined();
    expect(init.headers).toBeUndefined();
  });
});

describe("direct read fetchers", () => {
  it("reject with the read's own short message", async () => {
    mockFetch(503, "down");
    await expect(checkedJsonFetcher((s) => `fit ${s}`)("/api/vms/a/fit")).rejects.toThrow(/^fit 503$/);
  });
});
