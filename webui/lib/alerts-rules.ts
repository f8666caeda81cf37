// The Alerts page's rules: which device is selected, whether the backend is
// offline, the catalog's groups, the status line and a subscription toggle.
// Pure, so each rule is a table test.

export interface AlertDefinition {
  id: string;
  category?: string;
  title?: string;
  desc?: string;
  default_ntfy_topic?: string;
}

export interface AlertDevice {
  device_id: string;
  name?: string;
  platform?: string;
  subscriptions: string[];
  last_seen?: number;
}

export interface AlertCatalogAnswer {
  catalog?: AlertDefinition[];
  agent?: string;
}

export interface AlertDevicesAnswer {
  devices?: AlertDevice[];
  agent?: string;
}

export interface AlertsHealthAnswer {
  dot?: string;
  status?: string;
}

/** The device clicked last while it is still listed, else the first one; none without devices. */
export function selectedDevice(devices: readonly AlertDevice[] | undefined, clickedId: string | null): AlertDevice | undefined {
  if (!devices || devices.length === 0) return undefined;
  return devices.find((d) => d.device_id === clickedId) ?? devices[0];
}

/** Offline when either list says the agent is unavailable, or the catalog could not be read. */
export function backendOffline(
  catalog: AlertCatalogAnswer | undefined,
  devices: AlertDevicesAnswer | undefined,
  catalogFailed: boolean,
): boolean {
  return catalogFailed || catalog?.agent === "unavailable" || devices?.agent === "unavailable";
}

export type StatusDotColour = "red" | "amber" | "emerald" | "grey";

export function statusDotColour(dot: string | undefined): StatusDotColour {
  if (dot === "red") return "red";
  if (dot === "amber") return "amber";
  if (dot === "green") return "emerald";
  return "grey";
}

export function statusText(health: AlertsHealthAnswer | undefined, offline: boolean): string {
  if (offline) return "backend offline";
  if (!health) return "checking";
  return health.status ?? "";
}

/** The catalog grouped by category, groups in order of first appearance. */
export function catalogGroups(catalog: readonly AlertDefinition[]): Array<{ category: string; alerts: AlertDefinition[] }> {
  const groups = new Map<string, AlertDefinition[]>();
  for (const a of catalog) {
    const category = a.category ?? "";
    const list = groups.get(category);
    if (list) list.push(a);
    else groups.set(category, [a]);
  }
  return [...groups.entries()].map(([category, alerts]) => ({ category, alerts }));
}

/** The device's whole new list after toggling one alert: added when absent, removed when present. */
export function toggledSubscriptions(device: AlertDevice, alertId: string): string[] {
  const set = new Set(device.subscriptions);
  if (set.has(alertId)) set.delete(alertId);
  else set.add(alertId);
  return [...set];
}

/** "<n> subscribed · seen <local date and time>", or "—" when the device was never seen. */
export function deviceLine(device: AlertDevice): string {
  const seen = device.last_seen === undefined ? "—" : new Date(device.last_seen * 1000).toLocaleString();
  return `${device.subscriptions.length} subscribed · seen ${seen}`;
}
