import { Check, CircleAlert, RefreshCw, Send, type LucideIcon } from "lucide-react";
import { cn } from "@/lib/cn";
import { auditLine, statusDescription, statusTitle, type ShareAnswer, type ShareRole, type ShareStatus } from "@/lib/mobile-rules";

const LOOKS: Record<ShareStatus, { icon: LucideIcon; box: string; spin?: boolean }> = {
  idle: { icon: Send, box: "border-white/15 bg-white/5 text-white" },
  requesting: { icon: RefreshCw, box: "border-amber-400/50 bg-amber-400/10 text-amber-100", spin: true },
  approved: { icon: Check, box: "border-emerald-400/50 bg-emerald-400/10 text-emerald-100" },
  denied: { icon: CircleAlert, box: "border-red-400/60 bg-red-500/10 text-red-100" },
  timeout: { icon: CircleAlert, box: "border-red-400/60 bg-red-500/10 text-red-100" },
  error: { icon: CircleAlert, box: "border-red-400/60 bg-red-500/10 text-red-100" },
};

export function ShareStatusBox({
  status,
  role,
  answer,
  error,
}: {
  status: ShareStatus;
  role: ShareRole;
  answer: ShareAnswer | null;
  error: string | null;
}) {
  const look = LOOKS[status];
  const Icon = look.icon;
  return (
    <div role="status" aria-live="polite" className={cn("rounded-2xl border p-4", look.box)}>
      <div className="flex items-start gap-3">
        <Icon className={cn("mt-0.5 h-5 w-5 shrink-0", look.spin && "animate-spin")} aria-hidden="true" />
        <div className="min-w-0">
          <p className="font-semibold">{statusTitle(status, answer?.detail)}</p>
          <p className="mt-1 text-sm text-white/70">{statusDescription(role)}</p>
          {answer && <p className="mt-2 break-all font-mono text-xs text-white/70 select-text">{auditLine(answer)}</p>}
          {error && <p className="mt-2 break-words text-xs text-red-200 select-text">{error}</p>}
        </div>
      </div>
    </div>
  );
}
