import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { SWRConfig } from "swr";
import { afterEach, describe, expect, it, vi } from "vitest";
import { healthyAnswers, malformedAnswers } from "@/e2e/fixtures.mjs";
import { HostCapacity } from "@/components/vm/host-capacity";
import { VmCard } from "@/components/vm/vm-card";
import { useVm } from "@/lib/swr/use-vm";
import { useVms } from "@/lib/swr/use-vms";
import { SiteHeader } from "./site-header";

// Every read the console makes, each answered wrongly in every way the
// fixtures know, while the others answer well: the frame, the indicators,
// their popovers and the VM widgets must all keep standing.

const NOW = 1_700_000_000;
const healthy = healthyAnswers(NOW);

function serve(answers: Record<string, { status: number; body: string }>) {
  const fetchMock = vi.fn(async (url: string) => {
    const a = answers[url];
    return a ? new Response(a.body, { status: a.status }) : new Response("not found", { status: 404 });
  });
  vi.stubGlobal("fetch", fetchMock);
  return fetchMock;
}

const fresh = ({ children }: { children: ReactNode }) => (
  <SWRConfig value={{ provider: () => new Map(), dedupingInterval: 0, shouldRetryOnError: false }}>{children}</SWRConfig>
);

function Fleet() {
  const { data } = useVms();
  return <div data-fleet="">{data?.map((vm) => <VmCard key={vm.name} vm={vm} />)}</div>;
}

function OneVm() {
  const { data } = useVm("web1");
  return data ? <VmCard vm={data} /> : null;
}

/** The reads only the VM widgets make; every other read is the frame's, and telemetry is read by both. */
const WIDGETS_ONLY = /^\/api\/(vms|host$)/;
const TELEMETRY = "/api/telemetry/health";

/**
 * What reads the host: the header with its open extensions panel, and the
 * VM widgets (a fleet, a VM, the host tiles). `url` picks the readers of
 * that read only; without it, everything.
 */
async function renderConsole(answers: Record<string, { status: number; body: string }>, url?: string) {
  const fetchMock = serve(answers);
  const frame = url === undefined || !WIDGETS_ONLY.test(url);
  const widgets = url === undefined || WIDGETS_ONLY.test(url) || url === TELEMETRY;
  render(
    <>
      <SiteHeader />
      {widgets && (
        <>
          <Fleet />
          <OneVm />
          <HostCapacity />
        </>
      )}
    </>,
    { wrapper: fresh },
  );
  if (!frame) return { panel: null, fetchMock };
  fireEvent.click(screen.getByRole("button", { name: /Extensions/ }));
  // Some reads follow from others (a card's fit read from the fleet), so wait
  // until the reads stop coming and their answers are in.
  let seen = -1;
  while (seen !== fetchMock.mock.calls.length) {
    seen = fetchMock.mock.calls.length;
    await act(() => new Promise((r) => setTimeout(r, 5)));
  }
  // Open every popover: the clicked ones, and the ones that open on hover.
  const panel = screen.getByRole("menu", { name: "Vellmoor Extensions" });
  for (const name of ["Vellmoor DNS status", "Tollhaven Connect status", "Workload identity status", "Ambrel host load", "Ambrel power health"]) {
    const trigger = panel.querySelector(`[aria-label^="${name}"]`);
    if (trigger) fireEvent.click(trigger);
  }
  for (const id of ["derp", "telemetry"]) {
    const root = panel.querySelector(`[data-indicator="${id}"] > div`);
    if (root) fireEvent.pointerEnter(root);
  }
  return { panel, fetchMock };
}

const asServed = (body: unknown) => ({ status: 200, body: JSON.stringify(body) });
const allHealthy = () => Object.fromEntries(Object.entries(healthy).map(([u, b]) => [u, asServed(b)]));

afterEach(() => vi.unstubAllGlobals());

const cases = Object.entries(healthy).flatMap(([url, answer]) =>
  malformedAnswers(answer).map((m) => [url, m.label, m] as const),
);

describe("a malformed answer to any read", () => {
  it("covers every read the console makes", async () => {
    const { fetchMock } = await renderConsole(allHealthy());
    const read = new Set(fetchMock.mock.calls.map(([u]) => u));
    expect([...read].sort()).toEqual(Object.keys(healthy).sort());
  });

  it.each(cases)("%s answered with %s leaves everything standing", async (url, _, malformed) => {
    const errors = vi.spyOn(console, "error");
    const { panel } = await renderConsole({ ...allHealthy(), [url]: { status: malformed.status, body: malformed.body } }, url);

    expect(screen.getByRole("banner")).toBeInTheDocument();
    expect(document.querySelector("[data-extensions-fallback]")).toBeNull();
    if (panel) {
      const shown = [...panel.querySelectorAll("[data-indicator]")].filter((e) => e.childElementCount > 0);
      expect(shown.map((e) => e.getAttribute("data-indicator"))).toHaveLength(15);
      expect(screen.queryAllByRole("tooltip").length + screen.queryAllByRole("dialog").length).toBeGreaterThanOrEqual(5);
    }
    // The readers absorbed the answer; no part had to be caught failing.
    expect(errors).not.toHaveBeenCalled();
  });
});

describe("a missing or mistyped field shows a dash", () => {
  const host = (body: unknown) => ({ ...allHealthy(), "/api/host/load": asServed(body) });
  const load = healthy["/api/host/load"] as Record<string, unknown>;

  it.each<[string, Record<string, { status: number; body: string }>, string, string]>([
    ["the host load without its 1-minute load", host({ ...load, load_avg_1m: undefined }), "Host", "Load avg 1m— / 8 cores"],
    ["the host load with its cores as text", host({ ...load, cores: "8" }), "Host", "Load avg 1m1.20 / — cores"],
    ["the host load without any field", host({}), "Host", "CPU—Memory—Load avg 1m— / — coresRunning VMs—"],
    [
      "telemetry with its expected endpoints as text",
      { ...allHealthy(), "/api/telemetry/health": asServed({ ...(healthy["/api/telemetry/health"] as object), endpoints_expected: "3" }) },
      "Telemetry",
      "Endpoints: 3/— streaming",
    ],
    [
      "power with a battery percentage as text",
      { ...allHealthy(), "/api/power/health": asServed({ ...(healthy["/api/power/health"] as object), battery: { capacity_pct: "87" } }) },
      "Power",
      "Batteryunknown",
    ],
  ])("%s", async (_, answers, popover, text) => {
    await renderConsole(answers);
    expect(screen.getByRole("tooltip", { name: popover })).toHaveTextContent(text);
  });

  it("a disk warning without its percentage", async () => {
    const vms = healthy["/api/vms"] as Array<Record<string, unknown>>;
    await renderConsole({ ...allHealthy(), "/api/vms": asServed([{ ...vms[0], disk_free: { level: "crit" } }]) });
    const card = document.querySelector('[data-fleet] article[data-vm="web1"]')!;
    expect(card).toHaveTextContent("disk —% free");
  });
});
