// The Signals page's rules: its status from the cyber health read, and how
// the device inventory is grouped, ordered and written.
import type { CyberAnswer, Reading } from "./health";
import type { DeviceInventory, InventoryDevice, InventoryObservation } from "./signals";

export const STREAM_LENGTH = 18;
export const RECENT_RUNS = 5;

export interface SignalsStatus {
  status: string;
  healthy: boolean;
  paused: boolean;
  loading: boolean;
  /** A failed read with nothing to show from before. */
  unreachable: boolean;
}

export function signalsStatus({ data, error }: Reading<CyberAnswer>): SignalsStatus {
  const status = error ? "offline" : (data?.status ?? "checking");
  return {
    status,
    healthy: status === "ok",
    paused: data?.status === "paused" || data?.paused === true,
    loading: !data && !error,
    unreachable: !!error && !data,
  };
}

/** The API tile: a healthy API is locked to the tailnet. */
export const apiTileValue = (s: SignalsStatus): string => (s.healthy ? "locked" : s.status);

export const inventoryTileValue = (inv: DeviceInventory | undefined): string =>
  inv?.available ? String(inv.summary.devices ?? inv.devices.length) : "offline";

/** "2025-01-02T03:04:05Z" reads "2025-01-02 03:04:05"; nothing reads "-". */
export const utcShown = (text: string | undefined): string => (text ? text.replace("T", " ").replace("Z", "") : "-");

export function inventoryLine(inv: DeviceInventory): string {
  if (!inv.available) return "No local inventory database found";
  const latest = inv.runs[0]?.started_utc;
  return `${inv.summary.observations ?? 0} observations · latest run ${latest ? utcShown(latest) : "none"}`;
}

export function inventoryCounters(inv: DeviceInventory): Array<[string, number]> {
  return [
    ["devices", inv.summary.devices ?? inv.devices.length],
    ["runs", inv.summary.runs ?? inv.runs.length],
    ["sources", namespaceTiles(inv).length],
  ];
}

/**
 * One tile per namespace, most devices first, then by name. A host that
 * sends no namespace counts gets them counted from its devices.
 */
export function namespaceTiles(inv: DeviceInventory): Array<{ namespace: string; devices: number }> {
  let tiles = inv.namespaces;
  if (tiles.length === 0 && inv.devices.length > 0) {
    const counts = new Map<string, number>();
    for (const d of inv.devices) if (d.namespace) counts.set(d.namespace, (counts.get(d.namespace) ?? 0) + 1);
    tiles = [...counts].map(([namespace, devices]) => ({ namespace, devices }));
  }
  return [...tiles].sort((a, b) => b.devices - a.devices || a.namespace.localeCompare(b.namespace));
}

/** Devices seen most recently first; unseen ones last; then by name. */
export function sortedDevices(devices: readonly InventoryDevice[]): InventoryDevice[] {
  return [...devices].sort((a, b) => {
    const at = a.last_seen_utc ?? "";
    const bt = b.last_seen_utc ?? "";
    if (at !== bt) return at < bt ? 1 : -1;
    return deviceName(a).localeCompare(deviceName(b));
  });
}

export const deviceName = (d: InventoryDevice): string => d.display_name || "unknown";

export const observationTitle = (o: InventoryObservation): string =>
  o.display_name || o.ssid || o.ip_address || o.address || "-";

export const observationDetail = (o: InventoryObservation): string => `${o.source ?? "-"} · ${o.address ?? "-"}`;

export function observationReading(o: InventoryObservation): string {
  if (o.signal_dbm !== undefined) return `${o.signal_dbm} dBm`;
  return o.ip_address || o.interface || "-";
}

export type NamespaceIcon = "bluetooth" | "wifi" | "cable" | "radio";

export function namespaceIcon(namespace: string): NamespaceIcon {
  if (namespace === "bluetooth") return "bluetooth";
  if (namespace === "wifi-bss") return "wifi";
  if (namespace === "lan") return "cable";
  return "radio";
}

export const runPlace = (location: string | undefined, notes: string | undefined): string =>
  `${location || "unlabeled"} · ${notes || "no notes"}`;
