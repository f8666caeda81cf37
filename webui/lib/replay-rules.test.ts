import { describe, expect, it } from "vitest";
import { findReplayVm, readReplayVmList, replayView } from "./replay-rules";
import type { VmRecord } from "./vm";

const vm = (name: string, extra: Partial<VmRecord> = {}): VmRecord => ({ name, ownership: {}, ...extra });

describe("the replay VM", () => {
  it.each([
    ["a bare array", [{ name: "vellmoor-replay" }], ["vellmoor-replay"]],
    ["an object with vms", { vms: [{ name: "a" }, { nope: 1 }] }, ["a"]],
    ["anything else", { list: [] }, []],
  ])("is read from %s", (_, raw, names) => {
    expect(readReplayVmList(raw).map((v) => v.name)).toEqual(names);
  });

  it.each([
    [[vm("hollowmere-replay"), vm("vellmoor-replay")], "vellmoor-replay"],
    [[vm("hollowmere-replay"), vm("web")], "hollowmere-replay"],
    [[vm("web")], undefined],
  ])("among %j is %s", (vms, name) => {
    expect(findReplayVm(vms)?.name).toBe(name);
  });

  it.each<[string, VmRecord | undefined, boolean, { status: string; running: boolean; address: string; name: string }]>([
    ["not found yet", undefined, false, { status: "checking", running: false, address: "10.42.0.146", name: "vellmoor-replay" }],
    ["running", vm("vellmoor-replay", { state: "running", ip: "10.42.0.9" }), false, { status: "running", running: true, address: "10.42.0.9", name: "vellmoor-replay" }],
    ["paused", vm("hollowmere-replay", { state: "paused" }), false, { status: "paused", running: false, address: "10.42.0.146", name: "hollowmere-replay" }],
    ["without a state", vm("vellmoor-replay"), false, { status: "stopped", running: false, address: "10.42.0.146", name: "vellmoor-replay" }],
    ["a failed read", vm("vellmoor-replay", { state: "running", ip: "10.42.0.9" }), true, { status: "offline", running: false, address: "10.42.0.146", name: "vellmoor-replay" }],
  ])("%s", (_, record, failed, view) => {
    expect(replayView(record, failed)).toEqual(view);
  });
});
