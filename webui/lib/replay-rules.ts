// The replay page: which VM is the replay appliance and what its tiles say.
import { fieldsOf } from "./fields";
import type { VmRecord } from "./vm";
import { readVmList } from "./vm-answers";

export const REPLAY_FALLBACK_ADDRESS = "10.42.0.146";
const REPLAY_VM_NAMES = ["vellmoor-replay", "hollowmere-replay"];

/** The VM list as a bare array or as `{ vms: [...] }`. */
export function readReplayVmList(raw: unknown): VmRecord[] {
  return readVmList(Array.isArray(raw) ? raw : fieldsOf(raw).vms);
}

/** The replay VM: "vellmoor-replay" first, else "hollowmere-replay". */
export function findReplayVm(vms: readonly VmRecord[] | undefined): VmRecord | undefined {
  for (const name of REPLAY_VM_NAMES) {
    const vm = vms?.find((v) => v.name === name);
    if (vm) return vm;
  }
  return undefined;
}

export interface ReplayView {
  status: string;
  running: boolean;
  address: string;
  name: string;
}

export function replayView(vm: VmRecord | undefined, failed: boolean): ReplayView {
  const running = !failed && vm?.state === "running";
  let status: string;
  if (failed) status = "offline";
  else if (!vm) status = "checking";
  else if (running) status = "running";
  else status = vm.state || "stopped";
  // An address from before the failure may no longer hold: the links go to
  // the appliance's fixed address until the host answers again.
  const address = (!failed && vm?.ip) || REPLAY_FALLBACK_ADDRESS;
  return { status, running, address, name: vm?.name || "vellmoor-replay" };
}
