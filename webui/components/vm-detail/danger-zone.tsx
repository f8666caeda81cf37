"use client";

import { Trash2 } from "lucide-react";
import { useRouter } from "next/navigation";
import { useId, useState } from "react";
import { Button } from "@/components/ui/button";
import { api } from "@/lib/api";
import { vmKey } from "@/lib/swr/use-vm";
import { VMS_KEY } from "@/lib/swr/use-vms";
import { useWrite } from "@/lib/swr/use-write";
import type { VmRecord } from "@/lib/vm";
import { deletePlan, isActiveState } from "@/lib/vm-detail";

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** The "Danger zone" card's body: delete the VM after typing its name. */
export function DangerZone({ vm }: { vm: VmRecord }) {
  const [typed, setTyped] = useState("");
  const [forceStop, setForceStop] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const write = useWrite();
  const router = useRouter();
  const id = useId();
  const active = isActiveState(vm.state);

  const remove = async () => {
    setError(null);
    const plan = deletePlan(vm.name, typed, vm.state, forceStop);
    if (!plan.ok) {
      setError(plan.error);
      return;
    }
    if (plan.destroyFirst) {
      const stopped = await write({ action: "Force-stop", call: () => api.destroy(vm.name), onFailure: "quiet" });
      if (!stopped.ok) {
        setError(messageOf(stopped.error));
        return;
      }
    }
    const deleted = await write({
      action: "Delete",
      call: () => api.deleteVm(vm.name),
      revalidate: [VMS_KEY, vmKey(vm.name)],
      onFailure: "quiet",
    });
    if (!deleted.ok) {
      setError(messageOf(deleted.error));
      return;
    }
    router.push("/");
  };

  return (
    <div className="space-y-3">
      <label htmlFor={`${id}-confirm`} className="block text-sm text-fg-default">
        Undefines the domain and removes its disks. Type{" "}
        <code className="rounded bg-surface-mute px-1 py-0.5 font-mono text-xs break-words select-text">{vm.name}</code> to
        confirm.
      </label>
      <input
        id={`${id}-confirm`}
        value={typed}
        onChange={(e) => setTyped(e.target.value)}
        placeholder={vm.name}
        autoComplete="off"
        spellCheck={false}
        className="h-8 w-full rounded-md border border-line bg-surface px-2 font-mono text-sm text-foreground placeholder:text-fg-faint focus:border-error-500 focus:outline-2 focus:outline-error-500/40"
      />
      {active && (
        <label className="flex items-start gap-2 text-sm text-fg-default">
          <input
            type="checkbox"
            checked={forceStop}
            onChange={(e) => setForceStop(e.target.checked)}
            className="mt-0.5 h-4 w-4 shrink-0 accent-error-700"
          />
          Force-stop running VM first (data may be inconsistent)
        </label>
      )}
      <Button variant="danger" size="sm" icon={Trash2} disabled={typed !== vm.name} onAsyncClick={remove}>
        Delete
      </Button>
      {error && (
        <p role="alert" className="text-xs text-fg-error select-text">
          {error}
        </p>
      )}
    </div>
  );
}
