// The clouds page's records: accounts, cyber assets and the token check, as
// the console reads them from the host.
import type { CloudProviderKey } from "./cloud-providers";

export interface CloudAccount {
  provider: CloudProviderKey;
  label: string;
  instances?: number;
  running?: number;
  ssh_key_present?: boolean;
  managed?: boolean;
}

export interface CloudAccounts {
  /** How many providers the host manages; only the count is shown. */
  providers?: number;
  accounts: CloudAccount[];
}

export type ResourceLogs = "streaming" | "unreachable" | "pending";

export interface CloudAsset {
  provider: CloudProviderKey;
  name: string;
  public_ip?: string;
  region?: string;
  resource_logs?: ResourceLogs;
  tailnet?: boolean;
  managed?: boolean;
}

export interface TokenCheck {
  ok: boolean;
  droplets?: number;
  email?: string;
  error?: string;
}

export interface AddedAccount {
  label?: string;
  droplets?: number;
}

/** The body of a new account: label and token trimmed, the SSH fields only when not blank. */
export interface NewAccountRequest {
  label: string;
  token: string;
  ssh_user?: string;
  ssh_key?: string;
}
