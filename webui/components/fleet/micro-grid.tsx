import type { OnScreenStore } from "@/lib/on-screen";
import type { VmRecord } from "@/lib/vm";
import { fleetKey } from "./fleet-key";
import { MicroTile } from "./micro-tile";
import { OFFSCREEN_SKIPPED } from "./offscreen";

export function MicroGrid({ vms, onScreen }: { vms: readonly VmRecord[]; onScreen: OnScreenStore | null }) {
  return (
    <div role="list" className="grid grid-cols-[repeat(auto-fill,minmax(min(100%,154px),1fr))] gap-2 min-[430px]:grid-cols-[repeat(auto-fill,minmax(min(100%,168px),1fr))]">
      {vms.map((vm) => (
        <div role="listitem" key={fleetKey(vm)} className={`min-w-0 ${OFFSCREEN_SKIPPED}`}>
          <MicroTile vm={vm} onScreen={onScreen} />
        </div>
      ))}
    </div>
  );
}
