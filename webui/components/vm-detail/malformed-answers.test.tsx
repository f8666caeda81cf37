import { act, render, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { SWRConfig } from "swr";
import { afterEach, describe, expect, it, vi } from "vitest";
import { detailAnswers, malformedAnswers } from "@/e2e/fixtures.mjs";
import { VmDetailPage } from "./vm-detail-page";

// Each read of the detail page answered wrongly in every way the fixtures
// know, while the others answer well: the page keeps standing and shows
// what it could read. The console's socket is not part of this.

vi.mock("next/navigation", () => ({
  useSearchParams: () => new URLSearchParams("name=db1"),
  useRouter: () => ({ push: () => {} }),
  usePathname: () => "/vm/",
}));
vi.mock("@/components/console/vm-console", () => ({ VmConsole: () => <div data-console-stub="" /> }));

const NOW = 1_700_000_000;
const healthy = detailAnswers(NOW);
const asServed = (body: unknown) => ({ status: 200, body: JSON.stringify(body) });
const allHealthy = () => Object.fromEntries(Object.entries(healthy).map(([u, b]) => [u, asServed(b)]));

function serve(answers: Record<string, { status: number; body: string }>) {
  const fetchMock = vi.fn(async (url: string) => {
    const a = answers[url];
    return a ? new Response(a.body, { status: a.status }) : new Response("not found", { status: 404 });
  });
  vi.stubGlobal("fetch", fetchMock);
  vi.stubGlobal(
    "ResizeObserver",
    class {
      observe() {}
      unobserve() {}
      disconnect() {}
    },
  );
  return fetchMock;
}

const fresh = ({ children }: { children: ReactNode }) => (
  <SWRConfig value={{ provider: () => new Map(), dedupingInterval: 0, shouldRetryOnError: false }}>{children}</SWRConfig>
);

async function renderPage(answers: Record<string, { status: number; body: string }>) {
  const fetchMock = serve(answers);
  render(<VmDetailPage />, { wrapper: fresh });
  let seen = -1;
  while (seen !== fetchMock.mock.calls.length) {
    seen = fetchMock.mock.calls.length;
    await act(() => new Promise((r) => setTimeout(r, 5)));
  }
  return fetchMock;
}

afterEach(() => vi.unstubAllGlobals());

describe("the detail page's reads", () => {
  it("are the ones the fixtures answer", async () => {
    const fetchMock = await renderPage(allHealthy());
    expect([...new Set(fetchMock.mock.calls.map(([u]) => u))].sort()).toEqual(Object.keys(healthy).sort());
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Database");
    expect(document.querySelector('[data-sidecar="healthy"]')).toHaveTextContent("fennaworks");
    expect(document.querySelector('[data-agent-banner="update"]')).toHaveTextContent("(1.9.4 -> 2.3.0)");
    expect(screen.getByText("pre-upgrade")).toBeInTheDocument();
  });

  const cases = Object.entries(healthy)
    .filter(([url]) => url !== "/api/vms/db1")
    .flatMap(([url, answer]) => malformedAnswers(answer).map((m) => [url, m.label, m] as const));

  it.each(cases)("%s answered with %s leaves the page standing", async (url, _, malformed) => {
    const errors = vi.spyOn(console, "error");
    await renderPage({ ...allHealthy(), [url]: { status: malformed.status, body: malformed.body } });
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Database");
    expect(screen.getByRole("heading", { name: "Console" })).toBeInTheDocument();
    expect(errors).not.toHaveBeenCalled();
  });

  it.each(malformedAnswers(healthy["/api/vms/db1"]).map((m) => [m.label, m] as const))(
    "the record answered with %s: the page or its error, never a crash",
    async (_, malformed) => {
      const errors = vi.spyOn(console, "error");
      await renderPage({ ...allHealthy(), "/api/vms/db1": { status: malformed.status, body: malformed.body } });
      const heading = screen.queryByRole("heading", { level: 1 });
      if (heading) expect(heading).toHaveTextContent(/Database|db1/);
      else expect(screen.getByRole("alert")).toHaveTextContent(/^Error: /);
      expect(errors).not.toHaveBeenCalled();
    },
  );
});

describe("what the page makes of the answers", () => {
  it("a sidecar that says it is unavailable, with its reason", async () => {
    await renderPage({ ...allHealthy(), "/api/sidecar/status": asServed({ available: false, reason: "headscale down" }) });
    expect(document.querySelector('[data-sidecar="unreachable"]')).toHaveTextContent("sidecar unreachableheadscale down");
  });

  it("a sidecar answer without figures shows dashes", async () => {
    await renderPage({ ...allHealthy(), "/api/sidecar/status": asServed({ available: true }) });
    const card = document.querySelector('[data-sidecar="healthy"]')!;
    expect(card).toHaveTextContent("—users—nodes—user namespace—headscale URL—");
  });

  it("the history's summary: the outage runs from the last online sample to the next", async () => {
    await renderPage(allHealthy());
    expect(document.querySelector("[data-uptime]")).toHaveTextContent("online 0moffline 2.0h(100%)");
  });

  it("one sample is not enough for a chart", async () => {
    const one = { samples: [{ t: NOW, cpu: 1, mem: 2, disk: 3, state: "running" }] };
    await renderPage({ ...allHealthy(), "/api/vms/db1/metrics?range=7d": asServed(one) });
    expect(screen.getByText("Not enough samples in this range.")).toBeInTheDocument();
    expect(document.querySelector("[data-uptime]")).toBeNull();
  });

  it("a failed history read says why in the chart's place", async () => {
    await renderPage({ ...allHealthy(), "/api/vms/db1/metrics?range=7d": { status: 503, body: "busy" } });
    expect(screen.getByText("Error: metrics /api/vms/db1/metrics?range=7d -> 503")).toBeInTheDocument();
  });
});
