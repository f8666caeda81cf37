import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactNode } from "react";
import { SWRConfig } from "swr";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { dismissToast, subscribeToasts, type Toast } from "@/lib/toast";
import type { VmRecord, VmState } from "@/lib/vm";
import { useVm } from "@/lib/swr/use-vm";
import { useVms } from "@/lib/swr/use-vms";
import { turnedRed } from "@/lib/vm-widgets";
import { CrashRestartBanner } from "./crash-restart-banner";
import { FitBadge } from "./fit-badge";
import { HostCapacity } from "./host-capacity";
import { MetricBars } from "./metric-bars";
import { RebootedBadge } from "./rebooted-badge";
import { VmCard } from "./vm-card";
import { VmQuickActions } from "./vm-quick-actions";

const fresh = ({ children }: { children: ReactNode }) => (
  <SWRConfig value={{ provider: () => new Map(), dedupingInterval: 0 }}>{children}</SWRConfig>
);

/** Answers fetches by path; anything else is a 404. */
function serve(routes: Record<string, { status?: number; body: unknown }>) {
  const fetchMock = vi.fn(async (url: string) => {
    const r = routes[url];
    if (!r) return new Response("not found", { status: 404 });
    return new Response(r.status === 204 ? null : typeof r.body === "string" ? r.body : JSON.stringify(r.body), {
      status: r.status ?? 200,
    });
  });
  vi.stubGlobal("fetch", fetchMock);
  return fetchMock;
}

// One cache with the library's own de-duplication, as on a page.
const cache = new Map();
const sharedCache = ({ children }: { children: ReactNode }) => <SWRConfig value={{ provider: () => cache }}>{children}</SWRConfig>;

const vm = (extra: Partial<VmRecord> = {}): VmRecord => ({ name: "web1", state: "running", ownership: {}, ...extra });

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("MetricBars", () => {
  it("clamps to 0..100 and colours by usage", () => {
    render(<MetricBars metrics={{ cpu_pct: 150, mem_pct: -5, disk_pct: 70 }} />);
    const [cpu, ram, disk] = ["CPU", "RAM", "Disk"].map((l) => document.querySelector(`[data-metric="${l}"]`)!);
    expect(cpu).toHaveTextContent("100%");
    expect((cpu.querySelector("[style]") as HTMLElement).style.width).toBe("100%");
    expect((cpu.querySelector("[style]") as HTMLElement).style.background).toBe("var(--color-error-500)");
    expect(ram).toHaveTextContent("0%");
    expect(disk.querySelector("[style]")).toHaveStyle({ background: "var(--color-warning-500)" });
  });

  it("shows three dashed, faded bars without metrics", () => {
    render(<MetricBars metrics={null} />);
    const bars = document.querySelectorAll("[data-metric]");
    expect(bars).toHaveLength(3);
    bars.forEach((b) => {
      expect(b).toHaveTextContent("—");
      expect(b.querySelector(".opacity-50")).not.toBeNull();
      expect(b.querySelector("[style]")).toBeNull();
    });
  });
});

describe("RebootedBadge", () => {
  it("pulses at first, counts up and disappears at two minutes without a reload", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(1_000_000 * 1000));
    render(<RebootedBadge lastRebootAt={1_000_000 - 3} />);
    expect(screen.getByText("rebooted just now")).toHaveClass("animate-pulse");
    act(() => vi.advanceTimersByTime(4000));
    expect(screen.getByText("rebooted 7s ago")).toHaveClass("animate-pulse");
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.getByText("rebooted 8s ago")).not.toHaveClass("animate-pulse");
    act(() => vi.advanceTimersByTime(112_000));
    expect(screen.queryByText(/rebooted/)).toBeNull();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("shows nothing without a reboot", () => {
    const { container } = render(<RebootedBadge lastRebootAt={null} />);
    expect(container).toBeEmptyDOMElement();
  });
});

describe("CrashRestartBanner", () => {
  it("tells the age and acknowledges through the API", async () => {
    vi.spyOn(Date, "now").mockReturnValue(2_000_000 * 1000);
    const fetchMock = serve({ "/api/vms/web%201/ack-crash-restart": { status: 204, body: null } });
    const onChange = vi.fn();
    render(<CrashRestartBanner vm={vm({ name: "web 1", last_crash_restart_at: 2_000_000 - 90 })} onChange={onChange} />);
    expect(screen.getByText("Auto-restarted after a guest crash 2 min ago.")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Dismiss crash-restart warning" }));
    expect(fetchMock).toHaveBeenCalledWith("/api/vms/web%201/ack-crash-restart", expect.objectContaining({ method: "POST" }));
    expect(onChange).toHaveBeenCalled();
  });

  it("re-enables the button silently when the acknowledgement fails", async () => {
    serve({});
    const onChange = vi.fn();
    render(<CrashRestartBanner vm={vm({ last_crash_restart_at: 1 })} onChange={onChange} />);
    const button = screen.getByRole("button", { name: "Dismiss crash-restart warning" });
    await userEvent.click(button);
    await waitFor(() => expect(button).toBeEnabled());
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe("FitBadge", () => {
  it("shows the verdict with a non-breaking hyphen once an answer exists", async () => {
    serve({ "/api/vms/web1/fit": { body: { verdict: "under-provisioned", days_of_data: 3.25, samples_running: 10 } } });
    render(<FitBadge vm="web1" />, { wrapper: fresh });
    const badge = await screen.findByText("3.3d · under\u2011provisioned");
    expect(badge.querySelector("[data-dot]")).toHaveAttribute("data-dot", "red");
  });

  it("shares one read per VM, also with cards mounted later in the hour", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const fetchMock = serve({
      "/api/vms/web1/fit": { body: { verdict: "fit", days_of_data: 2 } },
      "/api/vms/web2/fit": { body: { verdict: "fit", days_of_data: 2 } },
    });
    const { rerender } = render(
      <>
        <FitBadge vm="web1" />
        <FitBadge vm="web1" />
        <FitBadge vm="web2" />
      </>,
      { wrapper: sharedCache },
    );
    await screen.findAllByText("2.0d · fit");
    rerender(<></>);
    // The fleet view comes back a minute later: its cards ask nothing new.
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    rerender(
      <>
        <FitBadge vm="web1" />
        <FitBadge vm="web2" />
      </>,
    );
    await screen.findAllByText("2.0d · fit");
    expect(fetchMock.mock.calls.map(([u]) => u).sort()).toEqual(["/api/vms/web1/fit", "/api/vms/web2/fit"]);
  });

  it("stays hidden when the read fails", async () => {
    const fetchMock = serve({ "/api/vms/web1/fit": { status: 500, body: "x" } });
    const { container } = render(<FitBadge vm="web1" />, { wrapper: fresh });
    await waitFor(() => expect(fetchMock).toHaveBeenCalled());
    expect(container).toBeEmptyDOMElement();
  });
});

describe("VmQuickActions", () => {
  let shown: Toast[] = [];
  let unsubscribe: () => void;
  beforeEach(() => {
    unsubscribe = subscribeToasts((l) => (shown = l));
  });
  afterEach(() => {
    shown.forEach((t) => dismissToast(t.id));
    unsubscribe();
  });

  const names = () => screen.getAllByRole("button").map((b) => b.getAttribute("aria-label"));

  it.each<[VmState, string[]]>([
    ["running", ["Reboot", "Pause", "Shutdown"]],
    ["paused", ["Resume", "Shutdown"]],
    ["suspended", ["Resume", "Shutdown"]],
    ["shutting-down", ["Start"]],
    ["shut-off", ["Start"]],
  ])("%s offers %o", (state, buttons) => {
    render(<VmQuickActions vm={vm({ state })} />);
    expect(names()).toEqual(buttons);
    expect(screen.getByRole("link", { name: "Open web1 details" })).toHaveAttribute("href", "/vm?name=web1");
  });

  it("asks first, then reports success and refreshes", async () => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(true);
    serve({ "/api/vms/web1/reboot": { body: {} } });
    const onChange = vi.fn();
    render(<VmQuickActions vm={vm()} onChange={onChange} />);
    await userEvent.click(screen.getByRole("button", { name: "Reboot" }));
    expect(confirm).toHaveBeenCalledWith('Reboot "web1"?\n\nGuest will restart immediately.');
    await waitFor(() => expect(onChange).toHaveBeenCalled());
    expect(shown.map((t) => [t.tone, t.message])).toEqual([["info", "web1: reboot signal sent."]]);
  });

  it("does nothing when the operator declines", async () => {
    vi.spyOn(window, "confirm").mockReturnValue(false);
    const fetchMock = serve({});
    render(<VmQuickActions vm={vm()} />);
    await userEvent.click(screen.getByRole("button", { name: "Shutdown" }));
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("names the verb in the failure toast", async () => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    serve({ "/api/vms/web1/shutdown": { status: 409, body: "already off" } });
    const onChange = vi.fn();
    render(<VmQuickActions vm={vm()} onChange={onChange} />);
    await userEvent.click(screen.getByRole("button", { name: "Shutdown" }));
    await waitFor(() => expect(shown).toHaveLength(1));
    expect(shown[0]).toMatchObject({
      tone: "error",
      message: "Shut down failed: POST /api/vms/web1/shutdown -> 409: already off",
    });
    expect(onChange).not.toHaveBeenCalled();
  });

  it("starts without asking or toasting", async () => {
    const confirm = vi.spyOn(window, "confirm");
    serve({ "/api/vms/web1/start": { status: 204, body: null } });
    const onChange = vi.fn();
    render(<VmQuickActions vm={vm({ state: "shut-off" })} onChange={onChange} />);
    await userEvent.click(screen.getByRole("button", { name: "Start" }));
    await waitFor(() => expect(onChange).toHaveBeenCalled());
    expect(confirm).not.toHaveBeenCalled();
    expect(shown).toEqual([]);
  });
});

describe("a quick action on a page", () => {
  it("refreshes the fleet and the record it changed", async () => {
    const fetchMock = serve({
      "/api/vms": { body: [vm({ state: "shut-off" })] },
      "/api/vms/web1": { body: vm({ state: "shut-off" }) },
      "/api/vms/web1/start": { status: 204, body: null },
    });
    const reads = (url: string) => fetchMock.mock.calls.filter(([u]) => u === url).length;
    function Page() {
      useVms();
      useVm("web1");
      return <VmQuickActions vm={vm({ state: "shut-off" })} />;
    }
    render(<Page />, { wrapper: fresh });
    await waitFor(() => expect([reads("/api/vms"), reads("/api/vms/web1")]).toEqual([1, 1]));
    await userEvent.click(screen.getByRole("button", { name: "Start" }));
    await waitFor(() => expect([reads("/api/vms"), reads("/api/vms/web1")]).toEqual([2, 2]));
  });
});

describe("HostCapacity", () => {
  it("divides nothing by zero and reports a failed read", async () => {
    serve({
      "/api/host": {
        body: {
          cpu: { cores: 0, load1: 0.5, load_ratio: 0.1 },
          memory: { total_mb: 0, used_mb: 0, available_mb: 0 },
          vms: { running: 1, vcpus_allocated: 2, ram_allocated_mb: 2048 },
          disk: null,
        },
      },
    });
    render(<HostCapacity />, { wrapper: fresh });
    const memory = await screen.findByText("0.0 GiB free");
    const tile = memory.closest("[data-tile]")!;
    expect((tile.querySelector("[style]") as HTMLElement).style.width).toBe("0%");
    expect(screen.getByText("images dir not found")).toBeInTheDocument();
    expect(screen.getByText("VM")).toBeInTheDocument();
  });

  it("says so when the host cannot be read", async () => {
    serve({ "/api/host": { status: 502, body: "bad gateway" } });
    render(<HostCapacity />, { wrapper: fresh });
    expect(await screen.findByText("Could not load host stats.")).toBeInTheDocument();
  });
});

describe("VmCard", () => {
  it("links to the record's page under the VM's name, shows its chips and keeps the star out of the link", async () => {
    serve({});
    render(
      <VmCard
        vm={vm({
          name: "VELLMOOR-CYBER-7",
          category: "infrastructure",
          disk_free: { level: "crit", free_pct: 3, mount: "/", total_gb: 40 },
          ownership: { prod_label: "ops", staging_label: "dev", merge_rule: "m", smoke_rule: "s" },
          vcpus: 4,
          max_mem_mb: 8192,
          ip: null,
        })}
      />,
      { wrapper: fresh },
    );
    const heading = screen.getByRole("heading", { name: "Vellmoor Signals" });
    expect(heading).toHaveClass("font-bold");
    expect(heading.closest("a")).toHaveAttribute("href", "/vm?name=VELLMOOR-CYBER-7");
    expect(screen.getByText("disk 3% free")).toHaveAttribute("title", "3% free on / (40 G total)");
    expect(screen.getByText("infrastructure")).toBeInTheDocument();
    expect(screen.getByText("prod ops · stg dev")).toHaveAttribute("title", "m s");
    expect(screen.getByText("8 GiB")).toBeInTheDocument();
    expect(screen.getByText("IP").nextElementSibling).toHaveTextContent("—");
    expect(document.querySelector("article")).toHaveClass("vm-tint-inverted");

    // The link is named by the VM alone, and the star is not inside it: a
    // screen reader hears "Vellmoor Signals, link", and pinning never navigates.
    const link = screen.getByRole("link", { name: "Vellmoor Signals" });
    expect(link).toBe(heading.closest("a"));
    const star = screen.getByRole("button", { name: "Pin to favorites" });
    expect(link).not.toContainElement(star);
    let clicked = false;
    link.addEventListener("click", () => (clicked = true));
    await userEvent.click(star);
    expect(clicked).toBe(false);
    expect(screen.getByRole("button", { name: "Unpin from favorites" })).toHaveAttribute("aria-pressed", "true");
  });
});

describe("log appliance watch", () => {
  it.each([
    [undefined, "red", false],
    ["yellow", "red", true],
    ["green", "red", true],
    ["red", "red", false],
    ["green", "yellow", false],
  ])("%s → %s notifies: %s", (prev, next, expected) => {
    expect(turnedRed(prev, next)).toBe(expected);
  });
});
