// The mesh as the Networking page reads it from "/api/mesh/...". Every field
// the host may leave out is optional; the readers in mesh-answers.ts build
// these from whatever the host answered.

export interface MeshHealth {
  available: boolean;
  url?: string;
  endpoint?: string;
}

export interface MeshAuth {
  authorized: boolean;
  /** The 1Password account the admin key is read from, when the host says. */
  account?: string;
}

export interface UnlockResult {
  authorized: boolean;
  reason?: string;
}

export interface MeshNode {
  id: string;
  name: string;
  online: boolean;
  user: string;
  user_email?: string;
  ipv4?: string;
  ipv6?: string;
  created_at?: string;
  last_seen?: string;
  tags: string[];
}

export interface MeshNodeList {
  available: boolean;
  reason?: string;
  nodes: MeshNode[];
}

export interface DerpSettings {
  self_hosted: boolean;
  source?: string;
  regions?: string[];
  url?: string;
  cost_estimate_usd_per_month?: number;
}

export interface MeshDns {
  base_domain?: string;
  upstream: string[];
  magic_dns: boolean;
  override_local_dns: boolean;
  derp: DerpSettings;
}

export interface MeshUser {
  id: number;
  name: string;
  email?: string;
}

export interface PreauthKey {
  user: string;
  user_id: number;
  key: string;
  ephemeral: boolean;
  reusable: boolean;
  used: boolean;
  /** Absent for a key that never expires. */
  expiration?: string;
}

export interface PreauthKeyList {
  available: boolean;
  keys: PreauthKey[];
}

export interface CreatedKey {
  user: string;
  key: string;
  install_cmd: string;
  expiration?: string;
  ephemeral: boolean;
  reusable: boolean;
}

export interface PreauthKeyRequest {
  user_id: number;
  /** 0: the key never expires. */
  expiration_hours: number;
  reusable: boolean;
  ephemeral: boolean;
}
