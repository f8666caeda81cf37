import { Radio } from "lucide-react";
import { DashedNote } from "@/components/ops/dashed-note";
import { ListCardSkeleton } from "@/components/ui/skeleton";
import { VmCard } from "@/components/vm/vm-card";
import type { VmRecord } from "@/lib/vm";
import { SectionHeading } from "./section-heading";

export function InstancesSection({ instances }: { instances: VmRecord[] | undefined }) {
  return (
    <section>
      <SectionHeading icon={Radio} title="Instances" />
      {instances === undefined ? (
        <ListCardSkeleton count={4} />
      ) : instances.length === 0 ? (
        <DashedNote>No cloud instances found across configured accounts.</DashedNote>
      ) : (
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-3">
          {instances.map((vm) => (
            <VmCard key={vm.uuid ?? vm.name} vm={vm} />
          ))}
        </div>
      )}
    </section>
  );
}
