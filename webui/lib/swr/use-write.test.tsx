import { renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { SWRConfig } from "swr";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "@/lib/api";
import { dismissToast, subscribeToasts, type Toast } from "@/lib/toast";
import { useRead } from "./use-read";
import { runWrite, useWrite, type FailureReport } from "./use-write";

let shown: Toast[] = [];
let unsubscribe: () => void;
beforeEach(() => {
  unsubscribe = subscribeToasts((list) => (shown = list));
});
afterEach(() => {
  shown.forEach((t) => dismissToast(t.id));
  unsubscribe();
  vi.unstubAllGlobals();
});

describe("a write", () => {
  it.each<[string, unknown, FailureReport | undefined, string[]]>([
    ["an HTTP refusal", new ApiError("POST", "/api/vms/a/reboot", 500, "boom"), undefined, ["Reboot failed: POST /api/vms/a/reboot -> 500: boom"]],
    ["a network failure", new TypeError("Failed to fetch"), "toast", ["Reboot failed: Failed to fetch"]],
    ["a rejection with a bare text", "No update available", "toast", ["Reboot failed: No update available"]],
    ["a quiet failure", new Error("x"), "quiet", []],
  ])("reports %s in a toast naming the action, and refreshes nothing", async (_, failure, onFailure, toasts) => {
    const revalidate = vi.fn();
    const result = await runWrite(
      { action: "Reboot", call: () => Promise.reject(failure), revalidate: ["/api/vms"], onFailure },
      revalidate,
    );
    expect(result).toEqual({ ok: false, error: failure });
    expect(shown.map((t) => [t.tone, t.message])).toEqual(toasts.map((m) => ["error", m]));
    expect(revalidate).not.toHaveBeenCalled();
  });

  it("resolves with the answer, refreshes exactly the keys it names and says nothing", async () => {
    const revalidate = vi.fn();
    const result = await runWrite(
      { action: "Start", call: async () => ({ started: true }), revalidate: ["/api/vms", "/api/vms/web%201"] },
      revalidate,
    );
    expect(result).toEqual({ ok: true, value: { started: true } });
    expect(revalidate.mock.calls).toEqual([["/api/vms"], ["/api/vms/web%201"]]);
    expect(shown).toEqual([]);
  });

  it("refetches the page's reads of the keys it names, and only those", async () => {
    const fetchMock = vi.fn(async (url: string) => new Response(JSON.stringify({ url }), { status: 200 }));
    vi.stubGlobal("fetch", fetchMock);
    const wrapper = ({ children }: { children: ReactNode }) => (
      <SWRConfig value={{ provider: () => new Map(), dedupingInterval: 0 }}>{children}</SWRConfig>
    );
    const { result } = renderHook(
      () => ({ vms: useRead("/api/vms"), host: useRead("/api/host"), write: useWrite() }),
      { wrapper },
    );
    await waitFor(() => expect(result.current.host.data).toBeDefined());
    const reads = (url: string) => fetchMock.mock.calls.filter(([u]) => u === url).length;
    expect([reads("/api/vms"), reads("/api/host")]).toEqual([1, 1]);

    await result.current.write({ action: "Start", call: async () => undefined, revalidate: ["/api/vms"] });
    await waitFor(() => expect(reads("/api/vms")).toBe(2));
    expect(reads("/api/host")).toBe(1);
  });
});
