import type { CSSProperties } from "react";
import type { VmRecord } from "@/lib/vm";
import { cloudProviderOf } from "@/lib/vm-rules";
import { ProviderBadge } from "./provider-badge";

export function CloudChip({ vm }: { vm: VmRecord }) {
  const p = cloudProviderOf(vm);
  if (!p) return null;
  let tooltip = p.label;
  if (vm.provider_account) tooltip += ` · account ${vm.provider_account}`;
  if (vm.region) tooltip += ` · ${vm.region}`;
  return (
    <span
      title={tooltip}
      className="inline-flex items-center gap-1 rounded-full border px-2 py-0.5 text-[10px] font-medium text-[color:var(--chip-text)] dark:text-[color:var(--chip-text-dark)]"
      style={
        {
          background: `rgba(${p.rgb},0.15)`,
          borderColor: `rgba(${p.rgb},0.45)`,
          "--chip-text": p.text.light,
          "--chip-text-dark": p.text.dark,
        } as CSSProperties
      }
    >
      <ProviderBadge provider={p.key} size={12} />
      {p.label}
      {vm.region && ` · ${vm.region}`}
    </span>
  );
}
