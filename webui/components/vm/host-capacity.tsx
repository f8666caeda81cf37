"use client";

import { Cpu, HardDrive, MemoryStick, Server, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { StatTilesSkeleton } from "@/components/ui/skeleton";
import { fixed, MISSING, shown } from "@/lib/fields";
import { useHost } from "@/lib/swr/use-host";
import { clampRatio, usageColour } from "@/lib/vm-rules";

/** A share of a whole: 0 when the whole is not positive, null (no bar) when either figure is unknown. */
const ratioOf = (part: number | undefined, total: number | undefined): number | null =>
  part === undefined || total === undefined ? null : total > 0 ? part / total : 0;

const largest = (a: number | null, b: number | null) => (a === null ? b : b === null ? a : Math.max(a, b));

const gib = (mb: number | undefined, digits: number) => fixed(mb === undefined ? undefined : mb / 1024, digits);

function Tile({
  icon: Icon,
  label,
  value,
  detail,
  ratio,
}: {
  icon: LucideIcon;
  label: string;
  value: ReactNode;
  detail: ReactNode;
  ratio: number | null;
}) {
  const r = ratio === null ? 0 : clampRatio(ratio);
  return (
    <div data-tile={label} className="rounded-xl border border-line bg-surface p-4">
      <div className="flex items-center gap-2 text-xs text-muted">
        <Icon className="h-4 w-4" aria-hidden="true" />
        {label}
      </div>
      <div className="mt-2 text-xl font-semibold text-fg-strong">{value}</div>
      <div className="mt-0.5 min-w-0 text-xs text-fg-muted">{detail}</div>
      <div className="mt-3 h-1.5 overflow-hidden rounded-full bg-surface-mute">
        {ratio !== null && (
          <div
            className="h-full rounded-full"
            style={{ width: `${100 * r}%`, background: usageColour(r, "var(--color-brand-500)") }}
          />
        )}
      </div>
    </div>
  );
}

export function HostCapacity() {
  const { data, error } = useHost();
  if (error) return <p className="text-sm text-fg-error">Could not load host stats.</p>;
  if (!data) return <StatTilesSkeleton />;

  const { cpu, memory, vms, disk } = data;
  const freeShare = disk ? ratioOf(disk.free_gb, disk.total_gb) : null;
  return (
    <div className="grid grid-cols-1 gap-3 sm:grid-cols-2 lg:grid-cols-4">
      <Tile
        icon={Cpu}
        label="CPU"
        value={<>{shown(cpu.cores)} <span className="text-sm font-normal text-fg-muted">cores</span></>}
        detail={`load1 ${fixed(cpu.load1, 2)} (${cpu.load_ratio === undefined ? MISSING : `${Math.round(100 * cpu.load_ratio)}%`})`}
        ratio={cpu.load_ratio ?? null}
      />
      <Tile
        icon={MemoryStick}
        label="Memory"
        value={
          <>
            {gib(memory.used_mb, 1)}{" "}
            <span className="text-sm font-normal text-fg-muted">/ {gib(memory.total_mb, 0)} GiB used</span>
          </>
        }
        detail={`${gib(memory.available_mb, 1)} GiB free`}
        ratio={ratioOf(memory.used_mb, memory.total_mb)}
      />
      <Tile
        icon={Server}
        label="Running VMs"
        value={
          <>
            {shown(vms.running)} <span className="text-sm font-normal text-fg-muted">{vms.running === 1 ? "VM" : "VMs"}</span>
          </>
        }
        detail={`${shown(vms.vcpus_allocated)} vCPU / ${gib(vms.ram_allocated_mb, 0)} GiB committed`}
        ratio={largest(ratioOf(vms.ram_allocated_mb, memory.total_mb), ratioOf(vms.vcpus_allocated, cpu.cores))}
      />
      {disk ? (
        <Tile
          icon={HardDrive}
          label="Disk (images)"
          value={
            <>
              {shown(disk.free_gb)} <span className="text-sm font-normal text-fg-muted">/ {shown(disk.total_gb)} GiB free</span>
            </>
          }
          detail={
            <span className="block truncate" title={disk.path}>
              {disk.path}
            </span>
          }
          ratio={freeShare === null ? null : 1 - freeShare}
        />
      ) : (
        <Tile icon={HardDrive} label="Disk (images)" value={null} detail="images dir not found" ratio={null} />
      )}
    </div>
  );
}
