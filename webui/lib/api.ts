import type { PreauthKeyRequest } from "./mesh";
import type { NewCamera } from "./security";
import type { Enforcement } from "./settings";
import type { HostSummary, VmRecord } from "./vm";

export type Method = "GET" | "POST" | "PATCH" | "DELETE";

/**
 * A host API reply outside 2xx. It keeps the status and the body text apart,
 * so a read can name its failure in its own words while a write shows the
 * whole message to the operator.
 */
export class ApiError extends Error {
  constructor(
    readonly method: Method,
    readonly path: string,
    readonly status: number,
    readonly body: string,
  ) {
    super(`${method} ${path} -> ${status}: ${body}`);
    this.name = "ApiError";
  }
}

/**
 * The one fetcher: every write of `api` and every read of `lib/swr` goes
 * through it. No browser cache; a JSON body when there is one; a reply outside
 * 2xx rejects with an `ApiError`. A network failure rejects with the browser's
 * own error.
 */
export async function request<T>(method: Method, path: string, body?: unknown): Promise<T> {
  const init: RequestInit = { method, cache: "no-store" };
  if (body !== undefined) {
    init.headers = { "Content-Type": "application/json" };
    init.body = JSON.stringify(body);
  }
  const res = await fetch(path, init);
  if (!res.ok) {
    let text = "";
    try {
      text = await res.text();
    } catch {
      // The status alone still tells the operator what happened.
    }
    throw new ApiError(method, path, res.status, text);
  }
  if (res.status === 204) return undefined as T;
  const text = await res.text();
  // A write that succeeded with an empty body is still a success.
  return (text === "" ? undefined : JSON.parse(text)) as T;
}

/** The fetcher SWR calls with a read's key, which is its request path. */
export const fetcher = <T = unknown>(path: string): Promise<T> => request<T>("GET", path);

const enc = encodeURIComponent;
const vmPath = (name: string) => `/api/vms/${enc(name)}`;

export interface CloneRequest {
  source: string;
  name: string;
  username: string;
  password: string;
  ram_mb: number;
  vcpus: number;
  role?: string;
}

export interface ImportRequest {
  name: string;
  image_path: string;
  ram_mb: number;
  vcpus: number;
  osinfo?: string;
  title?: string;
  description?: string;
}

export type BootPolicy = { autostart: boolean } | { restart_on_crash: boolean };

export interface SnapshotRequest {
  name: string;
  description?: string;
  live?: boolean;
}

export const api = {
  listVms: () => request<VmRecord[]>("GET", "/api/vms"),
  getVm: (name: string) => request<VmRecord>("GET", vmPath(name)),
  listTemplates: () => request<VmRecord[]>("GET", "/api/templates"),
  getHost: () => request<HostSummary>("GET", "/api/host"),
  cloneFromTemplate: (req: CloneRequest) => request<unknown>("POST", "/api/clones", req),
  importImage: (req: ImportRequest) => request<unknown>("POST", "/api/vms/import", req),

  start: (name: string) => request<unknown>("POST", `${vmPath(name)}/start`),
  shutdown: (name: string) => request<unknown>("POST", `${vmPath(name)}/shutdown`),
  reboot: (name: string) => request<unknown>("POST", `${vmPath(name)}/reboot`),
  pause: (name: string) => request<unknown>("POST", `${vmPath(name)}/pause`),
  resume: (name: string) => request<unknown>("POST", `${vmPath(name)}/resume`),
  destroy: (name: string) => request<unknown>("POST", `${vmPath(name)}/destroy`),

  setMeta: (name: string, meta: { title?: string; description?: string }) =>
    request<unknown>("PATCH", `${vmPath(name)}/meta`, meta),
  listContainers: (name: string) => request<unknown>("GET", `${vmPath(name)}/containers`),
  setPolicy: (name: string, policy: BootPolicy) => request<unknown>("POST", `${vmPath(name)}/policy`, policy),
  ackCrashRestart: (name: string) => request<unknown>("POST", `${vmPath(name)}/ack-crash-restart`),
  deleteVm: (name: string) => request<unknown>("DELETE", vmPath(name), { confirm: name }),

  listSnapshots: (name: string) => request<unknown>("GET", `${vmPath(name)}/snapshots`),
  createSnapshot: (name: string, snap: SnapshotRequest) => request<unknown>("POST", `${vmPath(name)}/snapshots`, snap),
  revertSnapshot: (name: string, snapshot: string) =>
    request<unknown>("POST", `${vmPath(name)}/snapshots/${enc(snapshot)}/revert`),
  deleteSnapshot: (name: string, snapshot: string) =>
    request<unknown>("DELETE", `${vmPath(name)}/snapshots/${enc(snapshot)}`),
  getVellMoorStatus: (name: string) => request<unknown>("GET", `${vmPath(name)}/vellmoor`),

  getBootOnHost: () => request<unknown>("GET", "/api/host/boot-on-host"),
  setBootOnHost: (enabled: boolean) => request<unknown>("POST", "/api/host/boot-on-host", { enabled }),
  getMemoryPolicy: () => request<unknown>("GET", "/api/host/memory-policy"),
  setMemoryPolicy: (policy: { total_vm_cap_mb: number; host_reserve_mb: number; enforcement: Enforcement }) => request<unknown>("POST", "/api/host/memory-policy", policy),

  getCredentialStatus: () => request<unknown>("GET", "/api/credentials/status"),
  listCredentials: () => request<unknown>("GET", "/api/credentials"),
  addCredential: (credential: { name: string; secret: string; notes: string }) => request<unknown>("POST", "/api/credentials", credential),
  deleteCredential: (id: string) => request<unknown>("DELETE", `/api/credentials/${enc(id)}`),

  getDeviceInventory: () => request<unknown>("GET", "/api/cyber/device-inventory"),

  meshHealth: () => request<unknown>("GET", "/api/mesh/health"),
  meshNodes: () => request<unknown>("GET", "/api/mesh/nodes"),
  meshAuthStatus: () => request<unknown>("GET", "/api/mesh/auth-status"),
  meshUsers: () => request<unknown>("GET", "/api/mesh/users"),
  meshDns: () => request<unknown>("GET", "/api/mesh/dns"),
  meshUnlock1Password: () => request<unknown>("POST", "/api/mesh/unlock-1password"),
  meshRenameNode: (id: string, name: string) => request<unknown>("POST", `/api/mesh/nodes/${enc(id)}/rename`, { name }),
  meshDeleteNode: (id: string) => request<unknown>("DELETE", `/api/mesh/nodes/${enc(id)}`),
  meshListPreauthKeys: () => request<unknown>("GET", "/api/mesh/preauthkeys"),
  meshCreatePreauthKey: (req: PreauthKeyRequest) => request<unknown>("POST", "/api/mesh/preauthkeys", req),
  meshExpirePreauthKey: (user_id: number, key: string) =>
    request<unknown>("POST", "/api/mesh/preauthkeys/expire", { user_id, key }),

  requestMobileWifiShare: (req: unknown, path = "/api/mobile/wifi-share-requests") =>
    request<unknown>("POST", path, req),

  cloudAccounts: () => request<unknown>("GET", "/api/clouds/accounts"),
  cloudAddAccount: (account: unknown) => request<unknown>("POST", "/api/clouds/accounts", account),
  cloudRemoveAccount: (id: string) => request<unknown>("DELETE", `/api/clouds/accounts/${enc(id)}`),
  cloudCyber: () => request<unknown>("GET", "/api/clouds/cyber"),
  cloudValidate: (account: unknown) => request<unknown>("POST", "/api/clouds/validate", account),

  /** A door camera command from the fixed table, e.g. "nudge?axis=pan&delta=18000". */
  securityCommand: (command: string) => request<unknown>("POST", `/api/security/calib/${command}`),
  securityAddCamera: (camera: NewCamera) => request<unknown>("POST", "/api/security/cameras/add", camera),
  securityRemoveCamera: (id: string) => request<unknown>("DELETE", `/api/security/cameras/${enc(id)}`),
};
