// The console's view of the host API's records. Every field except `name`
// and `ownership` may be missing; absent booleans count as false.

export type VmState =
  | "running"
  | "paused"
  | "suspended"
  | "shutting-down"
  | "shut-off"
  | "no-state"
  | "blocked"
  | "crashed";

export interface VmMetrics {
  cpu_pct?: number | null;
  mem_pct?: number | null;
  disk_pct?: number | null;
}

export interface DiskFree {
  level: string;
  free_pct?: number;
  mount?: string;
  total_gb?: number;
}

export interface Ownership {
  prod_label?: string;
  staging_label?: string;
  merge_rule?: string;
  smoke_rule?: string;
}

export interface VmRecord {
  name: string;
  uuid?: string;
  title?: string;
  description?: string;
  state?: VmState;
  is_template?: boolean;
  category?: string;
  kind?: string;
  vcpus?: number;
  max_mem_mb?: number;
  ip?: string | null;
  uri?: string;
  autostart?: boolean;
  restart_on_crash?: boolean;
  last_reboot_at?: number | null;
  last_crash_restart_at?: number | null;
  metrics?: VmMetrics | null;
  disk_free?: DiskFree | null;
  ownership?: Ownership;
  security_caps?: { cyber_api_locked?: boolean; bgp_restricted?: boolean };
  os_id?: string;
  os_version?: string;
  provider?: string;
  provider_account?: string;
  region?: string;
  cloud_size?: string;
  cloud_url?: string;
  cold_storage?: boolean;
  cold_storage_meta?: {
    reason?: string;
    archived?: string;
    dataUsedGB?: number;
    reviveCmd?: string;
  };
  deploys?: { id?: string; repo?: string };
}

/** Any figure the host did not send (or sent as something else) is absent. */
export interface HostSummary {
  cpu: { cores?: number; load1?: number; load_ratio?: number };
  memory: { total_mb?: number; used_mb?: number; available_mb?: number };
  vms: { running?: number; vcpus_allocated?: number; ram_allocated_mb?: number };
  disk: { free_gb?: number; total_gb?: number; path?: string } | null;
}

export interface FitVerdict {
  verdict: string;
  days_of_data: number;
  min_days_required?: number;
  cpu_p50?: number | null;
  cpu_p95?: number | null;
  mem_p50?: number | null;
  mem_p95?: number | null;
  samples_running?: number;
}

/** One snapshot of a VM, as "/api/vms/<name>/snapshots" lists it. */
export interface Snapshot {
  name: string;
  description?: string;
  created?: number;
  is_current?: boolean;
}

/** The host agent inside a VM: "not_installed", "out_of_date", or another word for installed and current. */
export interface AgentStatus {
  status: string;
  installed_version?: string | null;
  current_version?: string | null;
}

/** The mesh sidecar's last report ("/api/sidecar/status"). */
export interface SidecarStatus {
  available: boolean;
  reason?: string;
  ts?: number;
  users_count?: number;
  nodes_count?: number;
  default_user_namespace?: string;
  headscale_url?: string;
}
