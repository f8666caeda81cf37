// Rules of the VM detail page that need no React: which power buttons a
// state offers, the snapshot name rule and time text, the delete check, and
// which host-agent banner a status asks for.
import type { AgentStatus } from "./vm";
import type { VmState } from "./vm";

export type PowerMethod = "reboot" | "pause" | "shutdown" | "resume" | "start";

export interface PowerButton {
  label: "Reboot" | "Pause" | "Shutdown" | "Resume" | "Start";
  method: PowerMethod;
  primary: boolean;
  /** Asked first, reported in toasts; Resume and Start ask nothing and report nothing. */
  confirm?: { verb: string; detail: string; message: string };
}

const REBOOT: PowerButton = {
  label: "Reboot",
  method: "reboot",
  primary: false,
  confirm: { verb: "Reboot", detail: "Guest will restart immediately.", message: "reboot signal sent." },
};
const PAUSE: PowerButton = {
  label: "Pause",
  method: "pause",
  primary: false,
  confirm: { verb: "Pause", detail: "Freezes vCPUs and IO. Resume to continue.", message: "paused." },
};
const SHUTDOWN: PowerButton = {
  label: "Shutdown",
  method: "shutdown",
  primary: false,
  confirm: {
    verb: "Shut down",
    detail: "Sends ACPI; guest may take up to ~60 s to ack.",
    message: "shutting down — guest may take up to a minute to ACK.",
  },
};
const RESUME: PowerButton = { label: "Resume", method: "resume", primary: true };
const START: PowerButton = { label: "Start", method: "start", primary: true };

/** The detail page's power buttons: none for states it cannot act on (a crashed VM included). */
export function powerButtonsFor(state: VmState | string | undefined): PowerButton[] {
  switch (state) {
    case "running":
      return [REBOOT, PAUSE, SHUTDOWN];
    case "paused":
    case "suspended":
      return [RESUME, SHUTDOWN];
    case "shut-off":
      return [START];
    default:
      return [];
  }
}

/** `Shut down "web1"?\n\nSends ACPI; ...` */
export const confirmText = (button: PowerButton, vm: string) =>
  button.confirm ? `${button.confirm.verb} "${vm}"?\n\n${button.confirm.detail}` : "";

const SNAPSHOT_NAME = /^[A-Za-z0-9._-]+$/;

/** Letters, digits, ".", "_" and "-"; not empty. */
export const isSnapshotName = (name: string) => SNAPSHOT_NAME.test(name);

/** "3/14 9:05 AM": month number, day, local time. */
export function snapshotTime(created: number): string {
  const d = new Date(created * 1000);
  const time = d.toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });
  return `${d.getMonth() + 1}/${d.getDate()} ${time}`;
}

/** The row's tooltip: the description and the full local date and time on the next line. */
export function snapshotTooltip(description: string | undefined, created: number | undefined): string {
  const when = created === undefined ? "" : new Date(created * 1000).toLocaleString();
  return description ? (when ? `${description}\n${when}` : description) : when;
}

export const revertConfirmText = (vm: string, snapshot: string) =>
  `Revert ${vm} to snapshot "${snapshot}"? This rolls disk + memory back.`;
export const deleteSnapshotConfirmText = (snapshot: string) => `Delete snapshot "${snapshot}"?`;

/** States in which a VM must be force-stopped before it can be deleted. */
export const isActiveState = (state: string | undefined) =>
  state === "running" || state === "paused" || state === "suspended";

export type DeletePlan = { ok: false; error: string } | { ok: true; destroyFirst: boolean };

/** What pressing "Delete" does: refuse with a text, or go ahead (force-stopping first when needed). */
export function deletePlan(vm: string, typed: string, state: string | undefined, forceStop: boolean): DeletePlan {
  if (typed !== vm) return { ok: false, error: `Type "${vm}" exactly to confirm.` };
  if (!isActiveState(state)) return { ok: true, destroyFirst: false };
  if (!forceStop) return { ok: false, error: "VM is running. Enable force-stop or shut it down first." };
  return { ok: true, destroyFirst: true };
}

export type AgentBanner = "update" | "install";

/** Which host-agent banner a status asks for; none when installed and current (or unknown). */
export function agentBannerFor(status: AgentStatus | undefined): AgentBanner | null {
  if (status?.status === "out_of_date") return "update";
  if (status?.status === "not_installed") return "install";
  return null;
}

/** "(1.9.4 -> 2.3.0)", with "?" for a version the host did not give. */
export const agentVersions = (status: AgentStatus) =>
  `${status.installed_version || "?"} -> ${status.current_version || "?"}`;
