import type { OnScreenStore } from "@/lib/on-screen";
import type { VmRecord } from "@/lib/vm";
import { fleetKey } from "./fleet-key";
import { TableRow } from "./table-row";

export function TableBox({ vms, onScreen, label }: { vms: readonly VmRecord[]; onScreen: OnScreenStore | null; label: string }) {
  return (
    <div role="list" aria-label={label} className="overflow-hidden rounded-xl border border-line bg-surface">
      {vms.map((vm) => (
        <TableRow key={fleetKey(vm)} vm={vm} onScreen={onScreen} />
      ))}
    </div>
  );
}
