"use client";

import { Cpu, MemoryStick, Server } from "lucide-react";
import { Card } from "@/components/ui/card";
import { Skeleton } from "@/components/ui/skeleton";
import { fixed, MISSING } from "@/lib/fields";
import { useHost } from "@/lib/swr/use-host";
import { InfoRow } from "./info-row";

const gib = (mb: number | undefined, digits: number) => fixed(mb === undefined ? undefined : mb / 1024, digits);

export function HostCard() {
  const host = useHost(0).data;
  return (
    <Card title="Host" description="Reported by /api/host. Refreshes when this page loads.">
      {!host ? (
        <div aria-hidden="true" className="space-y-4 py-1">
          {Array.from({ length: 3 }, (_, i) => (
            <div key={i} className="flex justify-between gap-4">
              <Skeleton className="h-4 w-24" />
              <Skeleton className="h-4 w-32" />
            </div>
          ))}
        </div>
      ) : (
        <div className="divide-y divide-line">
          <InfoRow
            icon={Cpu}
            label="CPU"
            value={`${host.cpu.cores ?? MISSING} cores`}
            hint={`load1 ${fixed(host.cpu.load1, 2)} (${host.cpu.load_ratio === undefined ? MISSING : Math.round(100 * host.cpu.load_ratio)}%)`}
          />
          <InfoRow
            icon={MemoryStick}
            label="Memory"
            value={`${gib(host.memory.used_mb, 1)} / ${gib(host.memory.total_mb, 0)} GiB used`}
            hint={`${gib(host.memory.available_mb, 1)} GiB available`}
          />
          <InfoRow
            icon={Server}
            label="Running VMs"
            value={host.vms.running ?? MISSING}
            hint={`${host.vms.vcpus_allocated ?? MISSING} vCPU / ${gib(host.vms.ram_allocated_mb, 0)} GiB committed`}
          />
        </div>
      )}
    </Card>
  );
}
