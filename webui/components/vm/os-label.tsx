import { FaIcon } from "@/components/ui/fa-icon";
import type { VmRecord } from "@/lib/vm";
import { detectOs } from "@/lib/vm-rules";

export function OsLabel({ vm }: { vm: VmRecord }) {
  const os = detectOs(vm);
  const tooltip = os.version ? `${os.brand} ${os.version}` : os.brand;
  return (
    <span title={tooltip} className="inline-flex items-center gap-1 text-xs">
      <FaIcon icon={os.icon} size={14} style={{ color: os.colour }} />
      <span className="hidden font-medium text-fg-default sm:inline">{os.brand}</span>
      {os.version && <span className="hidden text-fg-subtle sm:inline">{os.version}</span>}
    </span>
  );
}
