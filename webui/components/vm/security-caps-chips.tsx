import { Route, ShieldCheck, type LucideIcon } from "lucide-react";
import { cn } from "@/lib/cn";
import type { VmRecord } from "@/lib/vm";

function CapChip({ icon: Icon, text, label, colours, compact }: { icon: LucideIcon; text: string; label: string; colours: string; compact: boolean }) {
  return (
    <span
      role="img"
      aria-label={label}
      title={label}
      className={cn(
        "inline-flex items-center ring-1 ring-inset",
        compact ? "h-5 w-5 justify-center rounded-full" : "gap-1 rounded-full px-2 py-0.5 text-[10px] font-medium",
        colours,
      )}
    >
      <Icon className="h-3.5 w-3.5" aria-hidden="true" />
      {!compact && text}
    </span>
  );
}

export function SecurityCapsChips({ vm, compact = false }: { vm: VmRecord; compact?: boolean }) {
  const caps = vm.security_caps;
  if (!caps?.cyber_api_locked && !caps?.bgp_restricted) return null;
  return (
    <>
      {caps.cyber_api_locked && (
        <CapChip
          icon={ShieldCheck}
          text="Cyber API"
          label="Locked to Vellmoor Cyber API"
          compact={compact}
          colours="bg-emerald-500/15 text-emerald-800 ring-emerald-500/40 dark:text-emerald-300"
        />
      )}
      {caps.bgp_restricted && (
        <CapChip
          icon={Route}
          text="BGP"
          label="BGP-restricted"
          compact={compact}
          colours="bg-sky-500/15 text-sky-800 ring-sky-500/40 dark:text-sky-300"
        />
      )}
    </>
  );
}
