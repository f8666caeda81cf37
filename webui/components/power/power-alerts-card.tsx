import { TriangleAlert } from "lucide-react";
import { Card } from "@/components/ui/card";
import { cn } from "@/lib/cn";
import type { PowerAnswer } from "@/lib/health";

function AlertRow({ critical, message }: { critical: boolean; message: string }) {
  return (
    <li
      className={cn(
        "flex items-start gap-2 rounded-lg border px-3 py-2 text-sm",
        critical
          ? "border-red-500/40 bg-red-500/10 text-red-800 dark:text-red-200"
          : "border-amber-500/40 bg-amber-500/10 text-amber-900 dark:text-amber-200",
      )}
    >
      <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0" aria-hidden="true" />
      <span className="min-w-0 break-words select-text">{message}</span>
    </li>
  );
}

/** `problem` is the failed read in its own words ("power 503"), or nothing while the read works. */
export function PowerAlertsCard({ data, problem }: { data: PowerAnswer | undefined; problem: string | undefined }) {
  const alerts = data?.alerts ?? [];
  return (
    <Card title="Alerts" description="Power conditions that should be visible from the Extensions menu.">
      {problem !== undefined ? (
        <ul>
          <AlertRow critical message={problem} />
        </ul>
      ) : alerts.length > 0 ? (
        <ul className="space-y-2">
          {alerts.map((a, i) => (
            <AlertRow key={`${a.id}-${i}`} critical={a.severity === "critical"} message={a.message} />
          ))}
        </ul>
      ) : (
        <p className="text-sm text-fg-muted">No power alerts.</p>
      )}
      {data?.upower?.available === false && (
        <p className="mt-3 text-xs text-fg-muted">
          Linux power tooling is unavailable on this host, so Vellmoor reports an honest unknown state instead of a false
          healthy reading.
        </p>
      )}
    </Card>
  );
}
