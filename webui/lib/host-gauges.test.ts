import { describe, expect, it } from "vitest";
import { gaugeTooltip, hostGauges } from "./host-gauges";
import type { HostSummary, VmRecord } from "./vm";

const host: HostSummary = {
  cpu: { cores: 8, load1: 1.234, load_ratio: 0.154 },
  memory: { total_mb: 32768, used_mb: 12288, available_mb: 20480 },
  vms: { running: 3, vcpus_allocated: 10, ram_allocated_mb: 24576 },
  disk: { free_gb: 400, total_gb: 512, path: "/var/lib/libvirt/images" },
};
const fleet: VmRecord[] = [
  { name: "a", ownership: {} },
  { name: "b", ownership: {} },
  { name: "c", ownership: {} },
  { name: "d", ownership: {} },
  { name: "t", is_template: true, ownership: {} },
];

const view = (gauges: ReturnType<typeof hostGauges>) => gauges.map((g) => [g.label, g.value, g.compact, Number(g.ratio.toFixed(3)), g.hint, g.dimmed]);

describe("host gauges", () => {
  it("reads the host, the memory policy and the fleet", () => {
    expect(view(hostGauges(host, { total_vm_cap_mb: 46080 }, fleet))).toEqual([
      ["CPU", "15%", "15%", 0.154, "load1 1.23 / 8", false],
      ["RAM", "38%", "38%", 0.375, "12.0 / 32 GiB", false],
      ["Disk", "22%", "22%", 0.219, "112 / 512 GiB", false],
      ["VMs", "3 / 4", "3/4", 0.75, "running / total", false],
      ["vCPU", "10", "10", 1, "allocated / 8 cores", false],
      ["RAM", "24 GiB", "24G", 0.533, "allocated / 45 cap", false],
    ]);
  });

  it("falls back to the host's memory without a policy, and dims a missing images folder", () => {
    const g = hostGauges({ ...host, disk: null }, undefined, fleet);
    expect(view(g)[2]).toEqual(["Disk", "—", "—", 0, "images dir not found", true]);
    expect(view(g)[5]).toEqual(["RAM", "24 GiB", "24G", 0.75, "allocated / 32 host", false]);
  });

  it("gives zero bars for zero totals and clamps what is over", () => {
    const empty: HostSummary = {
      cpu: { cores: 0, load1: 9, load_ratio: 3 },
      memory: { total_mb: 0, used_mb: 100 },
      vms: { running: 0, vcpus_allocated: 4, ram_allocated_mb: 1024 },
      disk: { free_gb: 0, total_gb: 0 },
    };
    const g = hostGauges(empty, { total_vm_cap_mb: 0 }, []);
    expect(g.map((x) => x.ratio)).toEqual([1, 0, 0, 0, 0, 0]);
    expect(g[0].value).toBe("100%");
    expect(g[3].value).toBe("0 / 0");
  });

  it("shows dashes for what the host did not send, and the tooltip joins label, value and hint", () => {
    const g = hostGauges({ cpu: {}, memory: {}, vms: {}, disk: null }, undefined, undefined);
    expect(g.map((x) => x.value)).toEqual(["—", "—", "—", "— / —", "—", "— GiB"]);
    expect(gaugeTooltip(hostGauges(host, undefined, fleet)[3])).toBe("VMs: 3 / 4 · running / total");
  });
});
