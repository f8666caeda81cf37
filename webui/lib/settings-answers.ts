// Readers for the Settings page's answers (see lib/fields.ts).
import { bool, defined, fieldsOf, num, records, str } from "./fields";
import type { AddedCredential, BootState, CredentialStatus, Enforcement, MemoryPolicyRecord, StoredCredential } from "./settings";

export function readBootState(raw: unknown): BootState {
  const f = fieldsOf(raw);
  return { enabled: bool(f.enabled) ?? false, linger: bool(f.linger) ?? false, unit_enabled: bool(f.unit_enabled) ?? false };
}

const ENFORCEMENTS: readonly Enforcement[] = ["block", "warn", "off"];

/** The policy; nothing when the cap or the reserve is missing, which the form cannot show. */
export function readMemoryPolicyRecord(raw: unknown): MemoryPolicyRecord | undefined {
  const f = fieldsOf(raw);
  const cap = num(f.total_vm_cap_mb);
  const reserve = num(f.host_reserve_mb);
  if (cap === undefined || reserve === undefined) return undefined;
  const enforcement = ENFORCEMENTS.find((e) => e === f.enforcement) ?? "block";
  return defined({
    total_vm_cap_mb: cap,
    host_reserve_mb: reserve,
    enforcement,
    persisted_mb: num(f.persisted_mb),
    running_mb: num(f.running_mb),
    over_cap: bool(f.over_cap) ?? false,
  });
}

export function readCredentialStatus(raw: unknown): CredentialStatus {
  const f = fieldsOf(raw);
  const op = fieldsOf(f.onepassword);
  return {
    gnome_keyring: bool(f.gnome_keyring) ?? false,
    onepassword: defined({
      installed: bool(op.installed) ?? false,
      signed_in: bool(op.signed_in) ?? false,
      account: str(op.account) || undefined,
      vault: str(op.vault) || undefined,
    }),
  };
}

export function readCredentials(raw: unknown): StoredCredential[] {
  return (
    records(raw, (c) => {
      const name = str(c.name);
      return name ? { name, gnome: bool(c.gnome) ?? false, op: bool(c.op) ?? false } : undefined;
    }) ?? []
  );
}

/** The add answer; the results read as text whatever the host put there. */
export function readAddedCredential(raw: unknown, asked: string): AddedCredential {
  const f = fieldsOf(raw);
  const r = fieldsOf(f.results);
  const text = (v: unknown) => (v === undefined ? "—" : typeof v === "string" ? v : JSON.stringify(v));
  return { name: str(f.name) || asked, results: { gnome: text(r.gnome), op: text(r.op) } };
}
