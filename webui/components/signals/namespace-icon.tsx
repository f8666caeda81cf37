import { Bluetooth, Cable, Radio, Wifi } from "lucide-react";
import { cn } from "@/lib/cn";
import { namespaceIcon } from "@/lib/signals-rules";

const ICONS = { bluetooth: Bluetooth, wifi: Wifi, cable: Cable, radio: Radio };

export function NamespaceIcon({ namespace, className }: { namespace: string; className?: string }) {
  const Icon = ICONS[namespaceIcon(namespace)];
  return <Icon className={cn("h-4 w-4 shrink-0", className)} aria-hidden="true" />;
}

/** A device's namespace as a small chip. */
export function NamespaceChip({ namespace }: { namespace: string }) {
  return (
    <span className="inline-flex items-center gap-1 rounded-full bg-surface-mute px-2 py-0.5 text-[11px] font-medium text-fg-default ring-1 ring-inset ring-line">
      <NamespaceIcon namespace={namespace} className="h-3 w-3" />
      {namespace || "-"}
    </span>
  );
}
