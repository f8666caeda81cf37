// The Settings page's rules, without markup.
import type { BootState, CredentialStatus, Enforcement, MemoryPolicyRecord } from "./settings";
import type { ThemeChoice } from "./theme";

export const THEME_CHOICES: readonly ThemeChoice[] = ["light", "dark", "system"];

/** The choice the timer and the media listener re-apply: only "system" follows the clock and the browser. */
export const followsSystem = (stored: string | null): stored is "system" => stored === "system";

/** The italic note of the Host startup card, when the two halves disagree. */
export function bootMixedNote(b: BootState | undefined): string | null {
  if (!b || b.enabled || !(b.linger || b.unit_enabled)) return null;
  return `Currently mixed: linger=${b.linger}, unit=${b.unit_enabled}.`;
}

export interface MemoryForm {
  capGb: number;
  reserveGb: number;
  enforcement: Enforcement;
}

export const MEMORY_FORM_DEFAULTS: Readonly<MemoryForm> = Object.freeze({ capGb: 45, reserveGb: 17, enforcement: "block" });

export const policyToForm = (p: Pick<MemoryPolicyRecord, "total_vm_cap_mb" | "host_reserve_mb" | "enforcement">): MemoryForm => ({
  capGb: Math.round(p.total_vm_cap_mb / 1024),
  reserveGb: Math.round(p.host_reserve_mb / 1024),
  enforcement: p.enforcement,
});

export const formToPolicy = (f: MemoryForm) => ({
  total_vm_cap_mb: f.capGb * 1024,
  host_reserve_mb: f.reserveGb * 1024,
  enforcement: f.enforcement,
});

/** The host's memory in GiB: 64 until the host summary is known. */
export const hostTotalGb = (totalMb: number | undefined) => (totalMb === undefined ? 64 : Math.round(totalMb / 1024));

export function exceedWarning(f: Pick<MemoryForm, "capGb" | "reserveGb">, hostGb: number): string | null {
  const sum = f.capGb + f.reserveGb;
  if (sum <= hostGb) return null;
  return `Cap (${f.capGb}) + reserve (${f.reserveGb}) = ${sum} GiB exceeds host total (${hostGb} GiB). The reserve is informational, but you probably want cap + reserve ≤ host.`;
}

/** A bar's width in per cent of the loaded cap, never wider than the track. */
export const capShare = (mb: number | undefined, capMb: number) => Math.min(100, ((mb ?? 0) / Math.max(capMb, 1)) * 100);

export const gib1 = (mb: number | undefined) => ((mb ?? 0) / 1024).toFixed(1);
export const gib0 = (mb: number | undefined) => ((mb ?? 0) / 1024).toFixed(0);

export const ENFORCEMENT_CHOICES: readonly { value: Enforcement; label: string }[] = [
  { value: "block", label: "block — refuse if over cap" },
  { value: "warn", label: "warn — log + allow" },
  { value: "off", label: "off — no check" },
];

/**
 * A number typed into the defaults form, or nothing while the field holds no
 * number yet (empty, or half-typed): only numbers are stored.
 */
export function typedNumber(text: string): number | null {
  if (text.trim() === "") return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}

/** Where a new credential will be written: "GNOME Keyring + 1Password", "—". */
export function credentialTargets(s: CredentialStatus | undefined): string {
  const keyring = s?.gnome_keyring ?? false;
  const op = s?.onepassword.signed_in ?? false;
  return `${keyring ? "GNOME Keyring" : "—"}${keyring && op ? " + " : ""}${op ? "1Password" : ""}`;
}

/** The 1Password box's state word. */
export const onePasswordState = (s: CredentialStatus["onepassword"] | undefined) =>
  s?.signed_in ? "signed in" : s?.installed ? "not signed in" : "not installed";

/** Why an add is refused before anything is sent, or nothing. Only blanks count as empty. */
export const credentialProblem = (name: string, secret: string) =>
  name.trim() === "" || secret.trim() === "" ? "Name + secret required." : null;
