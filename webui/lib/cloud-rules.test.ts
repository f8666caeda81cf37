import { describe, expect, it } from "vitest";
import { readCloudAccounts, readCloudAssets, readTokenCheck } from "./cloud-answers";
import {
  addedText,
  canAddAccount,
  cloudInstances,
  emptyAddAccountForm,
  newAccountRequest,
  rejectedText,
  removedText,
  runningCount,
  sshKeyText,
  validLine,
} from "./cloud-rules";
import type { VmRecord } from "./vm";

const vm = (name: string, extra: Partial<VmRecord> = {}): VmRecord => ({ name, ownership: {}, ...extra });

describe("cloud instances", () => {
  it("are the records with a provider, counted running by state", () => {
    const fleet = [
      vm("local"),
      vm("do-1", { provider: "digitalocean", state: "running" }),
      vm("aws-1", { provider: "aws", state: "shut-off" }),
      vm("odd", { provider: "hetzner", state: "running" }),
    ];
    const clouds = cloudInstances(fleet);
    expect(clouds.map((v) => v.name)).toEqual(["do-1", "aws-1", "odd"]);
    expect(runningCount(clouds)).toBe(2);
  });
});

describe("account texts", () => {
  it.each<[boolean | undefined, string, string]>([
    [true, "ok", "ok"],
    [false, "missing", "warn"],
    [undefined, "missing", "warn"],
  ])("an SSH key present=%s reads %s", (present, text, tone) => {
    expect(sshKeyText(present)).toEqual({ text, tone });
  });

  it.each([
    [{ ok: true, droplets: 3, email: "ops@example.org" }, "✓ Valid · 3 droplet(s) · ops@example.org"],
    [{ ok: true, droplets: 0 }, "✓ Valid · 0 droplet(s)"],
    [{ ok: true, email: "a@b" }, "✓ Valid · a@b"],
    [{ ok: true }, "✓ Valid"],
  ])("a good token check reads %s", (check, line) => {
    expect(validLine(check)).toBe(line);
  });

  it("names rejections, additions and removals", () => {
    expect(rejectedText({ ok: false, error: "Unable to authenticate you" })).toBe("Token rejected: Unable to authenticate you");
    expect(rejectedText({ ok: false })).toBe("Token rejected: unauthorized");
    expect(addedText("staging", 2)).toBe("Added staging — 2 droplet(s)");
    expect(addedText("staging", undefined)).toBe("Added staging");
    expect(removedText("staging")).toBe("Removed staging");
  });
});

describe("the new account's body", () => {
  it.each([
    ["trims and keeps every field", { label: " staging ", token: " dop_v1_x ", sshUser: " deploy ", sshKey: " ~/.ssh/k " }, { label: "staging", token: "dop_v1_x", ssh_user: "deploy", ssh_key: "~/.ssh/k" }],
    ["leaves out an SSH user cleared to blanks", { label: "s", token: "t", sshUser: "   ", sshKey: "" }, { label: "s", token: "t" }],
    ["keeps the default SSH user", { ...emptyAddAccountForm(), label: "s", token: "t" }, { label: "s", token: "t", ssh_user: "root" }],
  ])("%s", (_, form, body) => {
    expect(newAccountRequest(form)).toEqual(body);
  });

  it.each([
    ["", "t", false],
    ["s", " ", false],
    ["s", "t", true],
  ])("label %j and token %j may be added: %s", (label, token, ok) => {
    expect(canAddAccount({ ...emptyAddAccountForm(), label, token })).toBe(ok);
  });
});

describe("clouds answers", () => {
  it("count providers, drop accounts the console cannot show", () => {
    expect(
      readCloudAccounts({
        providers: ["digitalocean", "aws"],
        accounts: [
          { provider: "digitalocean", label: "a", instances: 2, running: "1", managed: true },
          { provider: "gcp", label: "b" },
          { provider: "aws" },
        ],
      }),
    ).toEqual({ providers: 2, accounts: [{ provider: "digitalocean", label: "a", instances: 2, managed: true }] });
    expect(readCloudAccounts({ accounts: "none" })).toEqual({ accounts: [] });
    expect(readCloudAccounts(null).providers).toBeUndefined();
  });

  it("read assets and token checks field by field", () => {
    expect(readCloudAssets({ assets: [{ provider: "aws", name: "x", resource_logs: "weird", tailnet: "yes" }, { name: "y" }] })).toEqual([
      { provider: "aws", name: "x" },
    ]);
    expect(readTokenCheck({ ok: "true", droplets: 2 })).toEqual({ ok: false, droplets: 2 });
  });
});
