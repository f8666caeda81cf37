// The dashboard's six host gauges, computed from the host summary, the
// memory policy and the fleet list; every input but the host may be missing.
import { fixed, MISSING } from "./fields";
import type { HostSummary, VmRecord } from "./vm";
import { clampRatio } from "./vm-rules";

export type GaugeIcon = "microchip" | "memory" | "hard-drive" | "server" | "gauge-high" | "database";

export interface HostGauge {
  label: string;
  icon: GaugeIcon;
  value: string;
  /** The value in the compact strip below the xl breakpoint. */
  compact: string;
  /** 0..1 */
  ratio: number;
  hint: string;
  /** Drawn at 60 % (the images folder is missing). */
  dimmed: boolean;
}

export interface MemoryPolicy {
  total_vm_cap_mb?: number;
}

const gib = (mb: number) => mb / 1024;
const share = (part: number, whole: number) => (whole > 0 ? clampRatio(part / whole) : 0);
const percent = (ratio: number) => `${Math.round(100 * ratio)}%`;

export function hostGauges(h: HostSummary, policy: MemoryPolicy | undefined, fleet: readonly VmRecord[] | undefined): HostGauge[] {
  const cores = h.cpu.cores;
  const load = clampRatio(h.cpu.load_ratio ?? 0);
  const cpuValue = h.cpu.load_ratio === undefined ? MISSING : percent(load);

  const total = h.memory.total_mb ?? 0;
  const used = h.memory.used_mb ?? 0;
  const ram = share(used, total);
  const ramKnown = h.memory.total_mb !== undefined && h.memory.used_mb !== undefined;

  const disk = h.disk;
  const diskTotal = disk?.total_gb ?? 0;
  const diskUsed = diskTotal - (disk?.free_gb ?? 0);
  const diskRatio = disk ? share(diskUsed, diskTotal) : 0;
  const diskKnown = disk !== null && disk.total_gb !== undefined && disk.free_gb !== undefined;

  const running = h.vms.running;
  const vmTotal = fleet?.filter((vm) => !vm.is_template).length;
  const vmRatio = running !== undefined && vmTotal !== undefined ? share(running, vmTotal) : 0;

  const vcpus = h.vms.vcpus_allocated;
  const allocated = h.vms.ram_allocated_mb;
  const capMb = policy?.total_vm_cap_mb ?? h.memory.total_mb;
  const allocatedGiB = allocated === undefined ? MISSING : fixed(gib(allocated), 0);

  const gauge = (g: Omit<HostGauge, "dimmed" | "compact"> & Partial<Pick<HostGauge, "dimmed" | "compact">>): HostGauge => ({
    dimmed: false,
    compact: g.value,
    ...g,
  });

  return [
    gauge({
      label: "CPU",
      icon: "microchip",
      value: cpuValue,
      ratio: load,
      hint: `load1 ${fixed(h.cpu.load1, 2)} / ${cores ?? MISSING}`,
    }),
    gauge({
      label: "RAM",
      icon: "memory",
      value: ramKnown ? percent(ram) : MISSING,
      ratio: ram,
      hint: `${fixed(h.memory.used_mb === undefined ? undefined : gib(used), 1)} / ${fixed(h.memory.total_mb === undefined ? undefined : gib(total), 0)} GiB`,
    }),
    gauge({
      label: "Disk",
      icon: "hard-drive",
      value: diskKnown ? percent(diskRatio) : MISSING,
      ratio: diskRatio,
      hint: disk ? `${diskKnown ? diskUsed.toFixed(0) : MISSING} / ${fixed(disk.total_gb, 0)} GiB` : "images dir not found",
      dimmed: disk === null,
    }),
    gauge({
      label: "VMs",
      icon: "server",
      value: `${running ?? MISSING} / ${vmTotal ?? MISSING}`,
      compact: `${running ?? MISSING}/${vmTotal ?? MISSING}`,
      ratio: vmRatio,
      hint: "running / total",
    }),
    gauge({
      label: "vCPU",
      icon: "gauge-high",
      value: vcpus === undefined ? MISSING : String(vcpus),
      ratio: vcpus !== undefined && cores !== undefined && cores > 0 ? Math.min(vcpus / cores, 1) : 0,
      hint: `allocated / ${cores ?? MISSING} cores`,
    }),
    gauge({
      label: "RAM",
      icon: "database",
      value: `${allocatedGiB} GiB`,
      compact: `${allocatedGiB}G`,
      ratio: allocated !== undefined && capMb !== undefined ? share(gib(allocated), gib(capMb)) : 0,
      hint:
        policy?.total_vm_cap_mb !== undefined
          ? `allocated / ${fixed(gib(policy.total_vm_cap_mb), 0)} cap`
          : `allocated / ${fixed(h.memory.total_mb === undefined ? undefined : gib(h.memory.total_mb), 0)} host`,
    }),
  ];
}

export const gaugeTooltip = (g: HostGauge) => `${g.label}: ${g.value} · ${g.hint}`;
