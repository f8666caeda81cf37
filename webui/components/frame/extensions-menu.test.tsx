import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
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

describe("the extensions menu for keyboards and screen readers", () => {
  const answers = {
    "/api/dns-check": { body: { state: "ok" } },
    "/api/cyber/health": { body: { status: "ok" } },
    "/api/power/health": { status: 503, body: "down" },
    "/api/security/health": { body: { dot: "amber" } },
    "/api/alerts/health": { body: { dot: "red" } },
  };

  it("names each indicator with the state of its dot", async () => {
    serve(answers);
    render(<ExtensionsMenu />, { wrapper: fresh });
    fireEvent.click(screen.getByRole("button", { name: /Extensions/ }));
    await settle();
    for (const name of [
      "Vellmoor DNS status: healthy",
      "Signals status: healthy",
      "Ambrel power health: unknown",
      "Security status: warning",
      "Alerts status: failing",
      "Workload identity status: unknown",
    ]) {
      expect(screen.getByRole("menuitem", { name })).toBeInTheDocument();
    }
    await waitFor(() => expect(screen.getByRole("button", { name: "Vellmoor Extensions: failing" })).toBeInTheDocument(), { timeout: 2000 });
  });

  it("walks the indicators with the arrow keys and returns to the button on Escape", async () => {
    serve(answers);
    render(<ExtensionsMenu />, { wrapper: fresh });
    await userEvent.tab();
    await userEvent.keyboard("{Enter}");
    expect(document.activeElement).toHaveAccessibleName(/^Vellmoor DNS status/);
    // The DNS popover opens on focus; its link is the next item.
    expect(screen.getByRole("dialog", { name: "Vellmoor DNS" })).toBeInTheDocument();
    await userEvent.keyboard("{ArrowDown}");
    expect(document.activeElement).toHaveTextContent("Open Networking → DNS");
    await userEvent.keyboard("{ArrowDown}");
    expect(document.activeElement).toHaveAccessibleName(/^Signals status/);
    await userEvent.keyboard("{End}");
    expect(document.activeElement).toHaveAccessibleName(/^Alerts status/);
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toHaveAccessibleName(/^Vellmoor Extensions/);
  });

  it.each([
    ["DNS", /^Vellmoor DNS status/, "dialog", "Vellmoor DNS"],
    ["Host", /^Ambrel host load/, "tooltip", "Host"],
  ])("keeps the %s popover open when a click follows the hover, and a second click closes it", async (_, trigger, role, name) => {
    serve(answers);
    render(<ExtensionsMenu />, { wrapper: fresh });
    fireEvent.click(screen.getByRole("button", { name: /Extensions/ }));
    const item = screen.getByRole("menuitem", { name: trigger });
    await userEvent.hover(item);
    expect(screen.getByRole(role, { name })).toBeInTheDocument();
    await userEvent.click(item);
    expect(screen.getByRole(role, { name })).toBeInTheDocument();
    expect(item).toHaveAttribute("aria-expanded", "true");
    await userEvent.click(item);
    expect(screen.queryByRole(role, { name })).toBeNull();
  });
});
