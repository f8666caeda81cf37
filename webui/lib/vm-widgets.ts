// Texts and numbers behind the VM widgets, kept apart so they can be checked
// against tables.
import { shown } from "./fields";
import type { FitVerdict } from "./vm";

/** How long a fit verdict has been learning: "29m", "6.0h", "12h", "3.3d", "12d". */
export function fitAgeText(daysOfData: number): string {
  const d = daysOfData;
  if (d < 1) {
    const h = 24 * d;
    if (h < 1) return `${Math.max(0, Math.round(60 * h))}m`;
    return `${h < 10 ? h.toFixed(1) : Math.round(h)}h`;
  }
  return `${d < 10 ? d.toFixed(1) : Math.round(d)}d`;
}

export function fitText(fit: Pick<FitVerdict, "verdict" | "days_of_data">): string {
  const age = fitAgeText(fit.days_of_data);
  if (fit.verdict === "learning") return `${age} · learning`;
  // A non-breaking hyphen keeps "under‑provisioned" on one line.
  return `${age} · ${fit.verdict.replace("-", "\u2011")}`;
}

export type FitDot = "red" | "amber" | "emerald" | "zinc";

export function fitDot(verdict: string): FitDot {
  if (verdict === "under-provisioned") return "red";
  if (verdict === "over-provisioned") return "amber";
  if (verdict === "fit") return "emerald";
  return "zinc";
}

const pct = (v: number | null | undefined) => (v === null || v === undefined ? "—" : `${v.toFixed(0)}%`);

export function fitTooltip(fit: FitVerdict): string {
  if (fit.verdict === "learning") {
    return `Need ${shown(fit.min_days_required)}d of running data; have ${fit.days_of_data}d. Verdict will appear once enough samples accumulate.`;
  }
  return [
    `cpu  p50 ${pct(fit.cpu_p50)}  p95 ${pct(fit.cpu_p95)}`,
    `mem  p50 ${pct(fit.mem_p50)}  p95 ${pct(fit.mem_p95)}`,
    `over ${fit.days_of_data}d of running data (${(fit.samples_running ?? 0).toLocaleString()} samples)`,
  ].join("\n");
}

/** "rebooted just now" / "rebooted 7s ago", or null once two minutes have passed. */
export function rebootedState(lastRebootAt: number | null, nowSeconds: number): { text: string; pulse: boolean } | null {
  if (lastRebootAt === null) return null;
  const age = Math.max(0, Math.floor(nowSeconds - lastRebootAt));
  if (age >= 120) return null;
  return { text: age < 5 ? "rebooted just now" : `rebooted ${age}s ago`, pulse: age < 8 };
}

export function crashRestartAge(at: number, nowSeconds: number): string {
  const s = Math.max(0, nowSeconds - at);
  if (s < 60) return `${Math.round(s)}s ago`;
  if (s < 3600) return `${Math.round(s / 60)} min ago`;
  if (s < 86400) return `${Math.round(s / 3600)} h ago`;
  return `${Math.round(s / 86400)} d ago`;
}

/** Text of the desktop notification when a log appliance's telemetry turns red. */
/** Only a change into "red" that this card saw happen is worth a notification. */
export function turnedRed(previous: string | undefined, next: string | undefined): boolean {
  return next === "red" && previous !== undefined && previous !== "red";
}

export function telemetryAlarmBody(t: {
  victorialogs_up?: boolean;
  disk_alarm?: boolean;
  disk_free_pct?: number | null;
  endpoints_offline?: string[];
}): string {
  if (t.victorialogs_up === false) return "VictoriaLogs is DOWN";
  if (t.disk_alarm) return `Disk low: ${shown(t.disk_free_pct)}% free`;
  return `${(t.endpoints_offline ?? []).length} endpoint(s) offline`;
}

export const nowSeconds = () => Date.now() / 1000;
