import { describe, expect, it } from "vitest";
import {
  agentBannerFor,
  agentVersions,
  confirmText,
  deletePlan,
  isSnapshotName,
  powerButtonsFor,
  revertConfirmText,
} from "./vm-detail";

describe("power buttons", () => {
  it.each([
    ["running", ["Reboot", "Pause", "Shutdown"]],
    ["paused", ["Resume", "Shutdown"]],
    ["suspended", ["Resume", "Shutdown"]],
    ["shut-off", ["Start"]],
    ["crashed", []],
    ["shutting-down", []],
    ["no-state", []],
    [undefined, []],
  ])("%s → %o", (state, labels) => {
    expect(powerButtonsFor(state).map((b) => b.label)).toEqual(labels);
  });

  it("asks before a shutdown with the verb, the quoted name and the detail", () => {
    const shutdown = powerButtonsFor("running")[2];
    expect(confirmText(shutdown, "web1")).toBe('Shut down "web1"?\n\nSends ACPI; guest may take up to ~60 s to ack.');
    expect(revertConfirmText("web1", "pre-upgrade")).toBe('Revert web1 to snapshot "pre-upgrade"? This rolls disk + memory back.');
  });
});

describe("snapshot names", () => {
  it.each([
    ["pre-upgrade", true],
    ["v1.2_rc-3", true],
    ["pre upgrade", false],
    ["", false],
    ["a/b", false],
    ["ünïcode", false],
    ["x\n", false],
  ])("%j → %s", (name, ok) => {
    expect(isSnapshotName(name)).toBe(ok);
  });
});

describe("deleting", () => {
  it.each([
    { typed: "web1", state: "shut-off", force: true, plan: { ok: true, destroyFirst: false } },
    { typed: "web1", state: "running", force: true, plan: { ok: true, destroyFirst: true } },
    { typed: "web1", state: "paused", force: true, plan: { ok: true, destroyFirst: true } },
    { typed: "web1", state: "crashed", force: false, plan: { ok: true, destroyFirst: false } },
    {
      typed: "web1",
      state: "running",
      force: false,
      plan: { ok: false, error: "VM is running. Enable force-stop or shut it down first." },
    },
    { typed: "WEB1", state: "shut-off", force: true, plan: { ok: false, error: 'Type "web1" exactly to confirm.' } },
    { typed: "web1 ", state: "shut-off", force: true, plan: { ok: false, error: 'Type "web1" exactly to confirm.' } },
  ])("$typed on a $state VM (force-stop $force)", ({ typed, state, force, plan }) => {
    expect(deletePlan("web1", typed, state, force)).toEqual(plan);
  });
});

describe("host-agent banner", () => {
  it.each([
    [{ status: "out_of_date", installed_version: "1.9.4", current_version: "2.3.0" }, "update", "1.9.4 -> 2.3.0"],
    [{ status: "not_installed", installed_version: null, current_version: "2.3.0" }, "install", "? -> 2.3.0"],
    [{ status: "current", installed_version: "2.3.0", current_version: "2.3.0" }, null, "2.3.0 -> 2.3.0"],
    [{ status: "installed" }, null, "? -> ?"],
  ])("%o → %s", (status, banner, versions) => {
    expect(agentBannerFor(status)).toBe(banner);
    expect(agentVersions(status)).toBe(versions);
  });

  it("shows nothing without a status", () => {
    expect(agentBannerFor(undefined)).toBeNull();
  });
});
