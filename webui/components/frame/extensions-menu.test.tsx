import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { SWRConfig } from "swr";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ExtensionsMenu } from "./extensions-menu";

// The library's own de-duplication, so that whichever reader fetches a URL
// first fills the cache entry the other one reads.
const fresh = ({ children }: { children: ReactNode }) => <SWRConfig value={{ provider: () => new Map() }}>{children}</SWRConfig>;

function serve(routes: Record<string, { status?: number; body: unknown }>) {
  const fetchMock = vi.fn(async (url: string) => {
    const r = routes[url];
    if (!r) return new Response("not found", { status: 404 });
    return new Response(JSON.stringify(r.body), { status: r.status ?? 200 });
  });
  vi.stubGlobal("fetch", fetchMock);
  return fetchMock;
}

const settle = () => act(() => new Promise((r) => setTimeout(r, 20)));

afterEach(() => vi.unstubAllGlobals());

describe("a failing DNS read looks the same whichever reader fetched it", () => {
  const DNS = "/api/dns-check";

  it.each([
    ["the summary dot read it first", true],
    ["the indicator read it first", false],
  ])("%s", async (_, summaryFirst) => {
    const fetchMock = serve({ [DNS]: { status: 503, body: { state: "down", setup_hint: "resolvectl dns mesh0 100.100.100.100" } } });
    render(<ExtensionsMenu />, { wrapper: fresh });
    if (summaryFirst) {
      await waitFor(() => expect(fetchMock.mock.calls.map(([u]) => u)).toContain(DNS), { timeout: 2000 });
      await settle();
    }
    fireEvent.click(screen.getByRole("button", { name: /Extensions/ }));
    await settle();
    const dns = screen.getByLabelText(/^Vellmoor DNS status/);
    fireEvent.click(dns);
    const popover = screen.getByRole("dialog", { name: "Vellmoor DNS" });
    expect(popover).toHaveTextContent("DNS check unavailable");
    expect(popover).not.toHaveTextContent("resolvectl");
    expect(dns.querySelector("[data-dot]")).toHaveAttribute("data-dot", "red");
    // The summary still counts what the failing service said about itself.
    await waitFor(
      () => expect(screen.getByRole("button", { name: /Extensions/ }).querySelector("[data-dot]")).toHaveAttribute("data-dot", "emerald"),
      { timeout: 2000 },
    );
    expect(fetchMock.mock.calls.filter(([u]) => u === DNS)).toHaveLength(1);
  });
});

