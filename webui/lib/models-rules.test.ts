import { describe, expect, it } from "vitest";
import { libraryRows, modelsTiles, vantrelLine } from "./models-rules";

const tile = (label: string, ...args: Parameters<typeof modelsTiles>) => modelsTiles(...args).find((t) => t.label === label);

describe("the models tiles", () => {
  it("wait for the first answer", () => {
    expect(modelsTiles(undefined, false).map((t) => [t.value, t.hint])).toEqual([
      ["Checking", "Provisioning target not materialized yet."],
      ["-", "Waiting for guest-agent IP."],
      ["Checking", "Vellmoor Models VM"],
      ["-", "Model library pressure appears here."],
    ]);
  });

  it("show a running appliance", () => {
    const data = {
      real_vm: true,
      vm_name: "VELLMOOR-MODELS-001",
      state: "running",
      ip: "10.42.0.30",
      uri: "qemu:///system",
      runtime_up: true,
      runtime_url: "http://10.42.0.30:11434",
      disk_free_pct: 0,
    };
    expect(modelsTiles(data, false).map((t) => [t.value, t.hint])).toEqual([
      ["running", "VELLMOOR-MODELS-001"],
      ["10.42.0.30", "qemu:///system"],
      ["Online", "http://10.42.0.30:11434"],
      ["0%", "Model library pressure appears here."],
    ]);
  });

  it("fall back from the runtime URL to the install location", () => {
    expect(tile("Runtime", { install_location: "/srv/models" }, false)?.hint).toBe("/srv/models");
  });

  it("change only the disk hint on a failed read", () => {
    const before = modelsTiles({ state: "running", disk_free_pct: null }, false);
    const after = modelsTiles({ state: "running", disk_free_pct: null }, true);
    expect(after.slice(0, 3)).toEqual(before.slice(0, 3));
    expect(after[3]).toEqual({ label: "Disk free", value: "-", hint: "Status endpoint unavailable." });
  });
});

describe("the library inventory", () => {
  it.each([
    [undefined, [["VM", "VELLMOOR-MODELS-001"], ["State", "checking"], ["RAM", "-"], ["vCPU", "-"]]],
    [{ vm_name: "M2", state: "running", ram_mb: 0, vcpus: 0 }, [["VM", "M2"], ["State", "running"], ["RAM", "-"], ["vCPU", "-"]]],
    [{ ram_mb: 16384, vcpus: 8 }, [["VM", "VELLMOOR-MODELS-001"], ["State", "checking"], ["RAM", "16384 MB"], ["vCPU", "8"]]],
  ])("%j", (data, rows) => {
    expect(libraryRows(data)).toEqual(rows);
  });

  it("says how the router uses the VM", () => {
    expect(vantrelLine(undefined)).toBe("VANTREL will use this VM as the local model routing target.");
    expect(vantrelLine({ vantrel_connection: "primary route" })).toBe("primary route");
  });
});
