// The clouds page's rules: which records are cloud instances, and the texts
// of the account cards and the add-account form.
import type { NewAccountRequest, TokenCheck } from "./clouds";
import type { VmRecord } from "./vm";

/** The records of the fleet that a cloud provider runs. */
export const cloudInstances = (vms: readonly VmRecord[]): VmRecord[] => vms.filter((v) => !!v.provider);

export const runningCount = (vms: readonly VmRecord[]): number => vms.filter((v) => v.state === "running").length;

export function sshKeyText(present: boolean | undefined): { text: "ok" | "missing"; tone: "ok" | "warn" } {
  return present ? { text: "ok", tone: "ok" } : { text: "missing", tone: "warn" };
}

/** The line under the token field after a good check. */
export function validLine(check: TokenCheck): string {
  let line = "✓ Valid";
  if (check.droplets !== undefined) line += ` · ${check.droplets} droplet(s)`;
  if (check.email !== undefined) line += ` · ${check.email}`;
  return line;
}

export const rejectedText = (check: TokenCheck): string => `Token rejected: ${check.error ?? "unauthorized"}`;

export const addedText = (label: string, droplets: number | undefined): string =>
  `Added ${label}${droplets !== undefined ? ` — ${droplets} droplet(s)` : ""}`;

export const removedText = (label: string): string => `Removed ${label}`;

export interface AddAccountForm {
  label: string;
  token: string;
  sshUser: string;
  sshKey: string;
}

export const emptyAddAccountForm = (): AddAccountForm => ({ label: "", token: "", sshUser: "root", sshKey: "" });

/** Whether "Add account" may be pressed: a label and a token, not blank. */
export const canAddAccount = (form: AddAccountForm): boolean => form.label.trim() !== "" && form.token.trim() !== "";

export function newAccountRequest(form: AddAccountForm): NewAccountRequest {
  const request: NewAccountRequest = { label: form.label.trim(), token: form.token.trim() };
  const sshUser = form.sshUser.trim();
  const sshKey = form.sshKey.trim();
  if (sshUser !== "") request.ssh_user = sshUser;
  if (sshKey !== "") request.ssh_key = sshKey;
  return request;
}
