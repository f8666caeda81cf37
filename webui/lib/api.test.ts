import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiError, api, fetcher, request, type Method } from "./api";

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

describe("the one fetcher", () => {
  it.each<[string, Method, number, string, string]>([
    ["a conflict with its explanation", "POST", 409, "already running", "POST /p -> 409: already running"],
    ["a server error with an HTML page", "GET", 502, "<html>bad gateway</html>", "GET /p -> 502: <html>bad gateway</html>"],
    ["a JSON error body, kept as text", "DELETE", 400, '{"error":"nope"}', 'DELETE /p -> 400: {"error":"nope"}'],
    ["an empty body", "PATCH", 500, "", "PATCH /p -> 500: "],
  ])("rejects %s with the status and the body text", async (_, method, status, body, message) => {
    mockFetch(status, body);
    const error = await request(method, "/p").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ message, method, path: "/p", status, body });
  });

  it("still rejects with the status when the body cannot be read", async () => {
    const broken = new Response("x", { status: 503 });
    vi.spyOn(broken, "text").mockRejectedValue(new TypeError("body stream already read"));
    vi.stubGlobal("fetch", vi.fn(async () => broken));
    await expect(fetcher("/api/host")).rejects.toMatchObject({ message: "GET /api/host -> 503: ", status: 503 });
  });

  it.each([
    ["a success whose body is not JSON", () => mockFetch(200, "<html>login</html>"), SyntaxError],
    ["a network failure", () => vi.stubGlobal("fetch", vi.fn(async () => Promise.reject(new TypeError("Failed to fetch")))), TypeError],
  ])("rejects %s with the underlying error, not an ApiError", async (_, arrange, kind) => {
    arrange();
    const error = await fetcher("/api/vms").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(kind);
    expect(error).not.toBeInstanceOf(ApiError);
  });

  it("serves reads by their key without caching", async () => {
    const fetchMock = mockFetch(200, '{"hostname":"h1"}');
    await expect(fetcher("/api/hostname")).resolves.toEqual({ hostname: "h1" });
    expect(fetchMock).toHaveBeenCalledWith("/api/hostname", { method: "GET", cache: "no-store" });
  });
});
