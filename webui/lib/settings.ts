// The host-wide settings as the Settings page reads them.

export interface BootState {
  enabled: boolean;
  linger: boolean;
  unit_enabled: boolean;
}

export type Enforcement = "block" | "warn" | "off";

export interface MemoryPolicyRecord {
  total_vm_cap_mb: number;
  host_reserve_mb: number;
  enforcement: Enforcement;
  persisted_mb?: number;
  running_mb?: number;
  over_cap: boolean;
}

export interface CredentialStatus {
  gnome_keyring: boolean;
  onepassword: { installed: boolean; signed_in: boolean; account?: string; vault?: string };
}

export interface StoredCredential {
  name: string;
  gnome: boolean;
  op: boolean;
}

export interface AddedCredential {
  name: string;
  results: { gnome: string; op: string };
}
