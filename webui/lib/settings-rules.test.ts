import { describe, expect, it } from "vitest";
import { loadPrefs, savePrefs } from "./prefs";
import type { CredentialStatus } from "./settings";
import { readMemoryPolicyRecord } from "./settings-answers";
import {
  bootMixedNote,
  capShare,
  credentialProblem,
  credentialTargets,
  exceedWarning,
  followsSystem,
  formToPolicy,
  hostTotalGb,
  onePasswordState,
  policyToForm,
  typedNumber,
} from "./settings-rules";

describe("the Host startup card's mixed note", () => {
  it.each([
    [{ enabled: false, linger: true, unit_enabled: false }, "Currently mixed: linger=true, unit=false."],
    [{ enabled: false, linger: false, unit_enabled: true }, "Currently mixed: linger=false, unit=true."],
    [{ enabled: false, linger: false, unit_enabled: false }, null],
    [{ enabled: true, linger: true, unit_enabled: false }, null],
    [undefined, null],
  ])("%o → %s", (state, note) => {
    expect(bootMixedNote(state)).toBe(note);
  });
});

describe("the memory policy form", () => {
  it.each([
    // Whole GiB, rounded; saved back as whole GiB × 1024.
    [{ total_vm_cap_mb: 46080, host_reserve_mb: 16896, enforcement: "warn" }, { capGb: 45, reserveGb: 17, enforcement: "warn" }, 46080, 17408],
    [{ total_vm_cap_mb: 1535, host_reserve_mb: 511, enforcement: "off" }, { capGb: 1, reserveGb: 0, enforcement: "off" }, 1024, 0],
    [{ total_vm_cap_mb: 1536, host_reserve_mb: 512, enforcement: "block" }, { capGb: 2, reserveGb: 1, enforcement: "block" }, 2048, 1024],
  ] as const)("%o shows %o and saves %i / %i", (policy, form, capMb, reserveMb) => {
    expect(policyToForm(policy)).toEqual(form);
    expect(formToPolicy(policyToForm(policy))).toEqual({ total_vm_cap_mb: capMb, host_reserve_mb: reserveMb, enforcement: form.enforcement });
  });

  it.each([
    [{ capGb: 50, reserveGb: 20 }, 64, "Cap (50) + reserve (20) = 70 GiB exceeds host total (64 GiB). The reserve is informational, but you probably want cap + reserve ≤ host."],
    [{ capGb: 44, reserveGb: 20 }, 64, null],
    [{ capGb: 45, reserveGb: 17 }, 62, null],
    [{ capGb: 45, reserveGb: 18 }, 62, "Cap (45) + reserve (18) = 63 GiB exceeds host total (62 GiB). The reserve is informational, but you probably want cap + reserve ≤ host."],
  ])("%o on a %i GiB host", (form, host, warning) => {
    expect(exceedWarning(form, host)).toBe(warning);
  });

  it.each([
    [undefined, 64],
    [63_488, 62],
    [65_000, 63],
  ])("a host of %s MiB counts as %i GiB", (mb, gb) => {
    expect(hostTotalGb(mb)).toBe(gb);
  });

  it.each([
    [23_040, 46_080, 50],
    [92_160, 46_080, 100], // over the cap: never wider than the track
    [undefined, 46_080, 0],
    [512, 0, 100], // a cap of 0 divides by 1
  ])("%s MiB of a %i MiB cap is %i %%", (mb, cap, share) => {
    expect(capShare(mb, cap)).toBe(share);
  });

  it("reads a policy only with its cap and reserve, and an unknown enforcement as block", () => {
    expect(readMemoryPolicyRecord({ total_vm_cap_mb: 1024 })).toBeUndefined();
    expect(readMemoryPolicyRecord({ total_vm_cap_mb: 1024, host_reserve_mb: 0, enforcement: "strict", over_cap: "yes" })).toEqual({
      total_vm_cap_mb: 1024,
      host_reserve_mb: 0,
      enforcement: "block",
      over_cap: false,
    });
  });
});

describe("the defaults form", () => {
  it.each([
    ["4", 4],
    [" 12 ", 12],
    ["0", 0], // the minimum only guides the input
    ["512", 512], // and so does the maximum
    ["2.5", 2.5],
    ["", null],
    ["  ", null],
    ["-", null],
    ["1e", null],
  ])("typed %j stores %s", (text, stored) => {
    expect(typedNumber(text)).toBe(stored);
  });

  it("fills what is stored with the defaults, and writes a whole object after corrupt JSON", () => {
    localStorage.setItem("ambrel-prefs", JSON.stringify({ defaultVcpus: 4 }));
    expect(loadPrefs()).toEqual({ defaultRamGb: 16, defaultVcpus: 4, defaultOsId: "ubuntu", defaultUsername: "operator" });

    localStorage.setItem("ambrel-prefs", "{not json");
    expect(loadPrefs().defaultVcpus).toBe(8);
    savePrefs({ defaultRamGb: 32 });
    expect(JSON.parse(localStorage.getItem("ambrel-prefs")!)).toEqual({
      defaultRamGb: 32,
      defaultVcpus: 8,
      defaultOsId: "ubuntu",
      defaultUsername: "operator",
    });
  });
});

describe("the theme follows the system only when stored so", () => {
  it.each([
    ["system", true],
    ["dark", false],
    ["light", false],
    [null, false],
    ["System", false],
  ])("%s → %s", (stored, follows) => {
    expect(followsSystem(stored)).toBe(follows);
  });
});

describe("the credentials card", () => {
  const status = (gnome: boolean, installed: boolean, signedIn: boolean): CredentialStatus => ({
    gnome_keyring: gnome,
    onepassword: { installed, signed_in: signedIn },
  });

  it.each([
    [status(true, true, true), "GNOME Keyring + 1Password", "signed in"],
    [status(true, true, false), "GNOME Keyring", "not signed in"],
    [status(true, false, false), "GNOME Keyring", "not installed"],
    [status(false, true, true), "—1Password", "signed in"],
    [status(false, false, false), "—", "not installed"],
    [undefined, "—", "not installed"],
  ])("%o writes to %s; 1Password %s", (s, targets, op) => {
    expect(credentialTargets(s)).toBe(targets);
    expect(onePasswordState(s?.onepassword)).toBe(op);
  });

  it.each([
    ["qemu", "s3cret", null],
    ["  ", "s3cret", "Name + secret required."],
    ["qemu", "   ", "Name + secret required."],
    ["", "", "Name + secret required."],
    ["qemu", "  s3 cret ", null],
  ])("name %j, secret %j → %s", (name, secret, problem) => {
    expect(credentialProblem(name, secret)).toBe(problem);
  });
});
