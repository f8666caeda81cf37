import type { VmRecord } from "@/lib/vm";

/** A record's key in lists: the same name can exist on the system and the session connection. */
export const fleetKey = (vm: VmRecord) => `${vm.name}\u0000${vm.uuid ?? ""}`;
