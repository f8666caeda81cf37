import { describe, expect, it } from "vitest";
import type { VmRecord } from "./vm";
import {
  detectOs,
  extensionForVmName,
  isAlarmVm,
  isCloudInstance,
  isInfrastructureVm,
  stateDotColour,
  usageColour,
  vmCardTint,
  vmDisplayName,
  vmHref,
  vmRowTint,
} from "./vm-rules";

const vm = (name: string, extra: Partial<VmRecord> = {}): VmRecord => ({ name, ownership: {}, ...extra });

describe("vmDisplayName", () => {
  it.each([
    [vm("web1", { title: "  " }), "web1"],
    [vm("web1", { title: " Web server " }), "Web server"],
    [vm("web1"), "web1"],
    [vm("VELLMOOR-CYBER-7", { title: "x" }), "Vellmoor Signals"],
    [vm("VELLMOOR-CYBER-001"), "Vellmoor Signals"],
    [vm("hollowmere-replay", { title: "x" }), "Vellmoor Replay"],
    [vm("vellmoor-replay"), "Vellmoor Replay"],
  ])("%o → %s", (record, expected) => {
    expect(vmDisplayName(record)).toBe(expected);
  });
});

describe("vmHref", () => {
  it.each([
    ["VELLMOOR-NETWORKING-001", "/networking"],
    ["VELLMOOR-NETWORKING-002", "/vm?name=VELLMOOR-NETWORKING-002"],
    ["VELLMOOR-LOGS-3", "/telemetry"],
    ["VELLMOOR-MODELS-2", "/models"],
    ["vellmoor-models-2", "/vm?name=vellmoor-models-2"],
    ["VELLMOOR-CYBER-001", "/signals"],
    ["VELLMOOR-CYBER-7", "/vm?name=VELLMOOR-CYBER-7"],
    ["VELLMOOR-SECURITY-1", "/security"],
    ["vellmoor-replay", "/vellmoor-replay"],
    ["hollowmere-replay", "/vellmoor-replay"],
    ["a b/c?d&e", "/vm?name=a%20b%2Fc%3Fd%26e"],
  ])("%s → %s", (name, href) => {
    expect(vmHref(vm(name))).toBe(href);
  });
});

describe("extensionForVmName and isInfrastructureVm", () => {
  it.each([
    ["VELLMOOR-CYBER-7", "signals", true],
    ["vellmoor-cyber", "signals", true],
    ["Vellmoor-Cyber-2", "signals", true],
    ["vellmoor-cyberx", null, false],
    ["VELLMOOR-LOGS", "logs", true],
    ["vellmoor-logs-1", "logs", true],
    ["VELLMOOR-MODELS-2", "models", true],
    ["vellmoor-models-2", null, false],
    ["vellmoor-networking-a", "networking", true],
    ["VELLMOOR-SECURITY", "security", true],
    ["vellmoor-security", "security", true],
    ["vellmoor-replay", null, true],
    ["web1", null, false],
  ])("%s → %s (bold: %s)", (name, ext, bold) => {
    expect(extensionForVmName(name)).toBe(ext);
    expect(isInfrastructureVm(vm(name))).toBe(bold);
  });

  it("counts the infrastructure category as bold", () => {
    expect(isInfrastructureVm(vm("dns1", { category: "infrastructure" }))).toBe(true);
  });
});

describe("record predicates and colours", () => {
  it.each([
    [{ state: "crashed" }, true],
    [{ state: "blocked" }, true],
    [{ state: "running", disk_free: { level: "crit" } }, true],
    [{ state: "running", disk_free: { level: "warn" } }, false],
    [{ state: "running" }, false],
  ])("isAlarmVm(%o) is %s", (extra, expected) => {
    expect(isAlarmVm(vm("a", extra as Partial<VmRecord>))).toBe(expected);
  });

  it.each([
    ["running", "var(--color-success-500)"],
    ["paused", "var(--color-warning-500)"],
    ["suspended", "var(--color-warning-500)"],
    ["shutting-down", "var(--color-warning-500)"],
    ["blocked", "var(--color-error-500)"],
    ["crashed", "var(--color-error-500)"],
    ["shut-off", "var(--text-faint)"],
    ["whatever", "var(--text-faint)"],
  ])("stateDotColour(%s)", (state, colour) => {
    expect(stateDotColour(state)).toBe(colour);
  });

  it.each([
    [-1, "var(--color-success-500)"],
    [0.59, "var(--color-success-500)"],
    [0.6, "var(--color-warning-500)"],
    [0.84, "var(--color-warning-500)"],
    [0.85, "var(--color-error-500)"],
    [7, "var(--color-error-500)"],
  ])("usageColour(%s)", (ratio, colour) => {
    expect(usageColour(ratio)).toBe(colour);
  });

  it("gives host capacity bars the brand colour in the lowest band", () => {
    expect(usageColour(0.2, "var(--color-brand-500)")).toBe("var(--color-brand-500)");
  });

  it("knows the two cloud providers only", () => {
    expect(isCloudInstance({ provider: "aws" })).toBe(true);
    expect(isCloudInstance({ provider: "digitalocean" })).toBe(true);
    expect(isCloudInstance({ provider: "gcp" })).toBe(false);
  });
});

describe("detectOs", () => {
  it.each([
    [{ os_id: "fedora42" }, "Fedora", "42"],
    [{ os_id: "ubuntu-24.04lts" }, "Ubuntu", "24.04LTS"],
    [{ os_id: "ubuntu_22.04" }, "Ubuntu", "22.04"],
    [{ os_id: "ubuntu", os_version: "24.10" }, "Ubuntu", "24.10"],
    [{ title: "Fedora box" }, "Fedora", ""],
    [{ os_id: "debian12" }, "Linux", ""],
    [{ name: "UBUNTU-20.04-builder" }, "Ubuntu", "20.04"],
  ])("%o → %s %s", (extra, brand, version) => {
    const os = detectOs({ name: "vm", ...extra });
    expect(os.brand).toBe(brand);
    expect(os.version).toBe(version);
  });

  it("prefers os_id over the title and name", () => {
    expect(detectOs({ name: "ubuntu-box", os_id: "fedora40" }).brand).toBe("Fedora");
  });
});

describe("card and row tints", () => {
  it.each([
    ["template beats alarm", vm("t", { is_template: true, state: "crashed" }), "rgba(148,163,184,0.35)"],
    ["alarm beats cloud", vm("c", { provider: "aws", disk_free: { level: "crit" } }), "rgba(239,68,68,0.85)"],
    ["running cloud instance", vm("c", { provider: "digitalocean", state: "running" }), "rgba(0,105,255,0.50)"],
    ["stopped cloud instance", vm("c", { provider: "aws", state: "shut-off" }), "rgba(255,153,0,0.35)"],
    ["log appliance", vm("VELLMOOR-LOGS-1", { state: "running" }), "rgba(13,148,136,0.65)"],
    ["running infrastructure", vm("i", { category: "infrastructure", state: "running" }), "rgba(34,197,94,0.45)"],
    ["stopped application", vm("a", { category: "application", state: "shut-off" }), "rgba(30,64,175,0.45)"],
    ["running", vm("r", { state: "running" }), "rgba(34,197,94,0.45)"],
    ["other", vm("o", { state: "shut-off" }), "rgba(100,116,139,0.35)"],
  ])("%s", (_, record, border) => {
    expect(vmCardTint(record).border).toBe(border);
  });

  it("uses dark, readable alarm cards in both themes", () => {
    const tint = vmCardTint(vm("x", { state: "crashed" }));
    expect(tint.inverted).toBe(true);
    expect(tint.background).toBe(tint.backgroundDark);
    expect(tint.background).toContain("#7f1d1d 100%");
  });

  it("turns a log appliance with red telemetry into an alarm card", () => {
    expect(vmCardTint(vm("VELLMOOR-LOGS-1"), true).border).toBe("rgba(239,68,68,0.85)");
  });

  it("has different light and dark gradients for plain cards", () => {
    const tint = vmCardTint(vm("t", { is_template: true }));
    expect(tint.background).toBe("linear-gradient(135deg, rgba(148,163,184,0.10), rgba(148,163,184,0.03))");
    expect(tint.backgroundDark).toBe("linear-gradient(135deg, rgba(148,163,184,0.14), rgba(148,163,184,0.05))");
  });

  it.each([
    [vm("t", { is_template: true, state: "crashed" }), "rgba(148,163,184,0.06)", "2px solid rgba(148,163,184,0.55)"],
    [vm("c", { provider: "aws" }), "rgba(255,153,0,0.09)", "2px solid rgba(255,153,0,0.7)"],
    [vm("o"), "rgba(100,116,139,0.07)", "2px solid rgba(100,116,139,0.5)"],
  ])("row tint of %o", (record, background, borderLeft) => {
    expect(vmRowTint(record)).toEqual({ background, borderLeft });
  });
});
