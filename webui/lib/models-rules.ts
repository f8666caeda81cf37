// The models page's tiles and inventory rows from the models status.
import type { ModelsAnswer } from "./health";

export interface ModelsTile {
  label: string;
  value: string;
  hint: string;
}

export function modelsTiles(data: ModelsAnswer | undefined, failed: boolean): ModelsTile[] {
  const free = data?.disk_free_pct;
  return [
    {
      label: "VM",
      value: data?.state || "Checking",
      hint: data?.real_vm ? (data.vm_name ?? "") : "Provisioning target not materialized yet.",
    },
    { label: "Address", value: data?.ip || "-", hint: data?.uri || "Waiting for guest-agent IP." },
    {
      label: "Runtime",
      value: data?.runtime_up ? "Online" : "Checking",
      hint: data?.runtime_url || data?.install_location || "Vellmoor Models VM",
    },
    {
      label: "Disk free",
      value: free === undefined || free === null ? "-" : `${free}%`,
      hint: failed ? "Status endpoint unavailable." : "Model library pressure appears here.",
    },
  ];
}

export function libraryRows(data: ModelsAnswer | undefined): Array<[string, string]> {
  return [
    ["VM", data?.vm_name || "VELLMOOR-MODELS-001"],
    ["State", data?.state || "checking"],
    ["RAM", data?.ram_mb ? `${data.ram_mb} MB` : "-"],
    ["vCPU", data?.vcpus ? String(data.vcpus) : "-"],
  ];
}

export const vantrelLine = (data: ModelsAnswer | undefined): string =>
  data?.vantrel_connection || "VANTREL will use this VM as the local model routing target.";
