// Reads "/api/cyber/device-inventory" into its type (see lib/fields.ts).
import { bool, defined, fieldsOf, num, records, str } from "./fields";
import type { DeviceInventory, InventoryDevice, InventoryObservation, InventoryRun } from "./signals";

/** An id sent as a number reads as its text, so it can key a list. */
const id = (v: unknown): string | undefined => (typeof v === "number" && Number.isFinite(v) ? String(v) : str(v));

export function readDeviceInventory(raw: unknown): DeviceInventory {
  const f = fieldsOf(raw);
  const summary = fieldsOf(f.summary);
  return {
    available: bool(f.available) ?? false,
    summary: defined({ devices: num(summary.devices), runs: num(summary.runs), observations: num(summary.observations) }),
    namespaces:
      records(f.namespaces, (n) => {
        const namespace = str(n.namespace);
        return namespace === undefined ? undefined : { namespace, devices: num(n.devices) ?? 0 };
      }) ?? [],
    runs:
      records<InventoryRun>(f.runs, (r) => {
        const runId = id(r.id);
        return runId === undefined
          ? undefined
          : defined({ id: runId, status: str(r.status), location: str(r.location), notes: str(r.notes), started_utc: str(r.started_utc) });
      }) ?? [],
    devices:
      records<InventoryDevice>(f.devices, (d) => {
        const deviceId = id(d.id) ?? str(d.address);
        if (deviceId === undefined) return undefined;
        return defined({
          id: deviceId,
          namespace: str(d.namespace) ?? "",
          display_name: str(d.display_name),
          address: str(d.address),
          last_seen_utc: str(d.last_seen_utc),
          observations: num(d.observations),
        });
      }) ?? [],
    observations:
      records<InventoryObservation>(f.observations, (o) =>
        defined({
          namespace: str(o.namespace) ?? "",
          display_name: str(o.display_name),
          ssid: str(o.ssid),
          ip_address: str(o.ip_address),
          address: str(o.address),
          source: str(o.source),
          signal_dbm: num(o.signal_dbm),
          interface: str(o.interface),
          observed_utc: str(o.observed_utc),
        }),
      ) ?? [],
  };
}
