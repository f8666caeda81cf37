import { describe, expect, it } from "vitest";
import { cloneFormProblems, imagePathProblem, isValidImagePath, isValidLoginUser, isValidPassword, isValidVmName } from "./create-rules";

describe("VM names", () => {
  it.each([
    ["a", false],
    ["ab", true],
    ["db.01_x-y", true],
    ["my vm", false],
    ["x;reboot", false],
    ["", false],
    ["Ünicode", false],
  ])("%j → %s", (name, ok) => expect(isValidVmName(name)).toBe(ok));
});

describe("login users", () => {
  it.each([
    ["Admin", false],
    ["a", false],
    ["ab", true],
    ["a".repeat(32), true],
    ["a".repeat(33), false],
    ["9lives", false],
    ["ops_2-x", true],
    ["op s", false],
  ])("%j → %s", (user, ok) => expect(isValidLoginUser(user)).toBe(ok));
});

describe("passwords", () => {
  it.each([
    ["1234567", "1234567", false],
    ["12345678", "12345678", true],
    ["12345678", "12345679", false],
  ])("%j / %j → %s", (p, c, ok) => expect(isValidPassword(p, c)).toBe(ok));
});

describe("the clone form's texts", () => {
  it.each([
    [{ name: "", user: "", password: "", confirmation: "" }, {}],
    [{ name: "a", user: "ops", password: "x", confirmation: "" }, { name: "2+ chars, only [a-zA-Z0-9._-].", password: "At least 8 characters." }],
    [{ name: "web", user: "Admin", password: "12345678", confirmation: "1234567" }, { user: "Lowercase, starts with a letter, 2–32 chars.", confirmation: "Passwords don't match." }],
  ])("%o", (form, expected) => expect(cloneFormProblems(form)).toEqual(expected));
});

describe("image paths", () => {
  it.each([
    ["relative.qcow2", false],
    ["/data/disk.vmdk", false],
    ["/data/disk.IMG", false],
    ["/data/disk.img", true],
    ["/data/disk.raw", true],
    ["/var/tmp/restored-vm.qcow2", true],
    ["/data/disk.qcow2.bak", false],
  ])("%j → %s", (path, ok) => {
    expect(isValidImagePath(path)).toBe(ok);
    expect(imagePathProblem(path)).toBe(ok ? undefined : "Must be an absolute path ending in .qcow2 / .raw / .img.");
  });

  it("says nothing while the field is empty", () => expect(imagePathProblem("")).toBeUndefined());
});
