import { Boxes, Cpu, MemoryStick, Network, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { cn } from "@/lib/cn";
import { MISSING } from "@/lib/fields";
import type { VmRecord } from "@/lib/vm";

function Fact({ icon: Icon, children, title, mono }: { icon: LucideIcon; children: ReactNode; title?: string; mono?: boolean }) {
  return (
    <span className="flex min-w-0 items-center gap-1.5" title={title}>
      <Icon className="h-4 w-4 shrink-0 text-fg-subtle" aria-hidden="true" />
      <span className={cn("min-w-0 truncate", mono && "font-mono select-text")}>{children}</span>
    </span>
  );
}

/** vCPUs, memory, address and the last deployment, under the heading. */
export function FactsLine({ vm }: { vm: VmRecord }) {
  const vcpus = vm.vcpus ? `${vm.vcpus} vCPU` : "-";
  const memory = vm.max_mem_mb && vm.max_mem_mb > 0 ? `${(vm.max_mem_mb / 1024).toFixed(0)} GiB` : "-";
  const deployId = vm.deploys?.id || "-";
  return (
    <div className="grid grid-cols-2 gap-x-4 gap-y-1 text-sm text-fg-muted min-[520px]:flex min-[520px]:flex-wrap min-[520px]:items-center min-[520px]:gap-x-5 min-[520px]:pl-[4.5rem]">
      <Fact icon={Cpu}>{vcpus}</Fact>
      <Fact icon={MemoryStick}>{memory}</Fact>
      <Fact icon={Network} mono>
        {vm.ip || MISSING}
      </Fact>
      {vm.deploys && (
        <Fact icon={Boxes} title={`${deployId} · ${vm.deploys.repo ?? ""}`} mono>
          deploy {deployId}
        </Fact>
      )}
    </div>
  );
}
