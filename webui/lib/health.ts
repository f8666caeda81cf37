// Rules behind the extensions menu: how each health answer turns into a dot,
// a summary level and the texts of the popovers. Answers arrive here already
// read by lib/health-answers.ts, so every field present has its declared type.
import { fixed, MISSING, shown } from "./fields";

export type DotTone = "emerald" | "amber" | "red" | "zinc" | "slate";
export interface Dot {
  tone: DotTone;
  pulse?: boolean;
}

/** One SWR read as the rules see it: an answer, a failure, or neither yet. */
export interface Reading<T> {
  data?: T;
  error?: unknown;
}

const dot = (tone: DotTone, pulse = false): Dot => ({ tone, pulse });
const waiting = dot("amber", true);

const DOT_WORDS: Record<DotTone, string> = {
  emerald: "healthy",
  amber: "warning",
  red: "failing",
  zinc: "unknown",
  slate: "paused",
};

/** A dot's colour in words, for the name assistive technology reads out. */
export const dotWord = (d: Dot): string => DOT_WORDS[d.tone];

/** An indicator's accessible name with the state its dot shows: "Vellmoor DNS status: healthy". */
export const withDot = (name: string, d?: Dot): string => (d ? `${name}: ${dotWord(d)}` : name);

export interface DnsAnswer {
  state?: string;
  probes?: Array<{ name: string; ok?: boolean; addr?: string | null; resolver?: string | null }>;
  setup_hint?: string;
}
export interface CyberAnswer {
  status?: string;
  paused?: boolean;
  reason?: string | null;
  name?: string;
  version?: string;
  log_plane?: string;
}
export interface MeshEndpoint {
  ok?: boolean;
  code?: number | null;
  err?: string | null;
  ip?: string | null;
}
export interface MeshAnswer {
  available?: boolean;
  state?: string;
  ambrel?: MeshEndpoint;
  lighthouse?: MeshEndpoint;
  admin_url?: string | null;
  api_url?: string | null;
}
export interface CloudsAnswer {
  status?: string;
  available?: boolean;
  instances?: number;
  running?: number;
  unreachable?: string[];
}
export interface DerpRegion {
  status?: string;
  latency_ms?: number | null;
  https_up?: boolean;
}
export interface DerpAnswer {
  dot?: string;
  overall?: string;
  regions?: Record<string, DerpRegion>;
  degraded?: string[];
}
export interface HostLoadAnswer {
  cpu_pct?: number;
  mem_pct?: number;
  load_avg_1m?: number;
  cores?: number;
  running_vms?: number;
  duplicate_vms?: string[];
}
export interface PowerAlert {
  id: string;
  severity?: string;
  message: string;
}
export interface PowerAnswer {
  dot?: string;
  status?: string;
  ac_online?: boolean;
  expected_plugged?: boolean;
  host?: string;
  upower?: { available?: boolean } | null;
  battery?: {
    capacity_pct?: number | null;
    status?: string | null;
    power_now_w?: number | null;
    energy_now_wh?: number | null;
    energy_full_wh?: number | null;
    temperature_c?: number | null;
    cycle_count?: number | null;
  } | null;
  tuned?: { active_profile?: string | null } | null;
  policy?: { desired_profile?: string | null; apply_enabled?: boolean; reason?: string | null } | null;
  tracking?: {
    current_session?: { status?: string | null; elapsed_s?: number | null; pct_delta?: number | null } | null;
  } | null;
  alerts?: PowerAlert[];
}
export interface TelemetryAnswer {
  status?: string;
  victorialogs_up?: boolean;
  disk_alarm?: boolean;
  disk_free_pct?: number | null;
  endpoints_expected?: number;
  endpoints_streaming?: string[] | number;
  endpoints_offline?: string[];
}
export interface ModelsAnswer {
  status?: string;
  title?: string;
  state?: string;
  real_vm?: boolean;
  ip?: string | null;
  vm_name?: string;
  uri?: string;
  runtime_up?: boolean;
  runtime_url?: string | null;
  install_location?: string | null;
  disk_free_pct?: number | null;
  ram_mb?: number;
  vcpus?: number;
  vantrel_connection?: string | null;
}
export interface DotAnswer {
  dot?: string;
}

export function dnsDot({ data, error }: Reading<DnsAnswer>): Dot {
  if (error) return dot("red");
  if (!data) return waiting;
  if (data.state === "starting" || data.state === "degraded") return waiting;
  if (data.state === "ok") return dot("emerald");
  return dot("red");
}

export const isCyberPaused = (data?: CyberAnswer) => data?.status === "paused" || data?.paused === true;

export function cyberDot({ data, error }: Reading<CyberAnswer>): Dot {
  if (isCyberPaused(data)) return dot("slate");
  if (error) return dot("red");
  if (data?.status === "ok") return dot("emerald");
  return waiting;
}

/** The mesh indicator disappears when the host has no mesh at all. */
export const isMeshHidden = (data?: MeshAnswer) => data?.available === false;

export function meshDot({ data, error }: Reading<MeshAnswer>): Dot {
  if (error) return dot("red");
  if (!data) return waiting;
  if (data.state === "ok") return dot("emerald");
  if (data.state === "failover") return dot("amber");
  return dot("red");
}

export function networkingDot({ data, error }: Reading<MeshAnswer>): Dot {
  if (error || !data || data.available === false) return dot("zinc");
  if (data.state === "ok") return dot("emerald");
  if (data.state === "failover") return dot("amber");
  if (data.state === "down") return dot("red");
  return dot("zinc");
}

export function cloudsDot({ data, error }: Reading<CloudsAnswer>): Dot {
  if (error) return dot("red");
  if (data?.status === "green") return dot("emerald");
  if (data?.status === "amber") return dot("amber");
  return dot("zinc");
}

export function derpDot({ data, error }: Reading<DerpAnswer>): Dot {
  if (error) return dot("red");
  if (!data) return waiting;
  if (data.dot === "red") return dot("red");
  if (data.dot === "yellow" || data.dot === "amber") return dot("amber");
  return dot("emerald");
}

export type HostLoadLevel = "green" | "amber" | "red" | "grey";

export function hostLoadLevel({ data, error }: Reading<HostLoadAnswer>): HostLoadLevel {
  if (error || !data) return "grey";
  if (data.duplicate_vms && data.duplicate_vms.length > 0) return "red";
  const { cpu_pct: cpu, mem_pct: mem, load_avg_1m: load } = data;
  const ratio = load === undefined ? undefined : load / Math.max(data.cores ?? 1, 1);
  // An answer without a single load figure says nothing about the load.
  if (cpu === undefined && mem === undefined && ratio === undefined) return "grey";
  const atLeast = (v: number | undefined, limit: number) => v !== undefined && v >= limit;
  if (atLeast(cpu, 85) || atLeast(mem, 90) || atLeast(ratio, 1.5)) return "red";
  if (atLeast(cpu, 60) || atLeast(mem, 75) || atLeast(ratio, 1)) return "amber";
  return "green";
}

const percent = (v: number | undefined) => (v === undefined ? MISSING : `${Math.round(v)}%`);

/** The label-value lines of the host popover. */
export function hostLoadLines(data: HostLoadAnswer): Array<[string, string]> {
  return [
    ["CPU", percent(data.cpu_pct)],
    ["Memory", percent(data.mem_pct)],
    ["Load avg 1m", `${fixed(data.load_avg_1m, 2)} / ${shown(data.cores)} cores`],
    ["Running VMs", shown(data.running_vms)],
  ];
}

export function hostDot(reading: Reading<HostLoadAnswer>): Dot {
  switch (hostLoadLevel(reading)) {
    case "green":
      return dot("emerald");
    case "amber":
      return dot("amber");
    case "red":
      return dot("red", true);
    case "grey":
      return dot("zinc");
  }
}

export function powerDot({ data, error }: Reading<PowerAnswer>): Dot {
  if (error || !data) return dot("zinc");
  if (data.dot === "red") return dot("red", true);
  if (data.dot === "amber" || data.dot === "yellow") return dot("amber");
  return dot("emerald");
}

export function telemetryDot({ data, error }: Reading<TelemetryAnswer>): Dot {
  if (error) return dot("red");
  if (!data) return waiting;
  if (data.status === "red") return dot("red");
  if (data.status === "yellow") return dot("amber");
  return dot("emerald");
}

export function modelsDot({ data, error }: Reading<ModelsAnswer>): Dot {
  if (error) return dot("red");
  if (data?.status === "green") return dot("emerald");
  if (data?.status === "yellow") return dot("amber");
  return dot("zinc");
}

export function securityDot({ data, error }: Reading<DotAnswer>): Dot {
  if (error || data?.dot === "red") return dot("red");
  if (data?.dot === "amber") return dot("amber", true);
  if (data?.dot === "green") return dot("emerald");
  return dot("zinc");
}

export function alertsDot({ data, error }: Reading<DotAnswer>): Dot {
  if (error || data?.dot === "red") return dot("red");
  if (data?.dot === "amber") return dot("amber");
  if (data?.dot === "green") return dot("emerald");
  return dot("zinc");
}

/** Severity of a health word for the summary dot: 0 fine, 1 warning, 2 failing. */
export function level(text: unknown): 0 | 1 | 2 {
  if (text === "red" || text === "fail") return 2;
  if (text === "yellow" || text === "amber" || text === "starting") return 1;
  return 0;
}

export interface SummaryAnswers {
  telemetry?: TelemetryAnswer;
  cyber?: CyberAnswer;
  dns?: DnsAnswer;
  derp?: DerpAnswer;
  security?: DotAnswer;
  alerts?: DotAnswer;
  power?: PowerAnswer;
  clouds?: CloudsAnswer;
}

export function summaryLevel(a: SummaryAnswers): number {
  const cyber = a.cyber === undefined ? 0 : a.cyber.status !== "ok" ? 1 : 0;
  return Math.max(
    level(a.telemetry?.status),
    cyber,
    level(a.dns?.state),
    level(a.derp?.dot),
    level(a.security?.dot),
    level(a.alerts?.dot),
    level(a.power?.dot),
    level(a.clouds?.status),
  );
}

export function summaryDot(a: SummaryAnswers): Dot {
  const g = summaryLevel(a);
  if (g >= 2) return dot("red");
  if (g === 1) return dot("amber");
  return a.telemetry !== undefined || a.dns !== undefined ? dot("emerald") : dot("zinc");
}

export function cloudsSummary(data?: CloudsAnswer): string {
  if (!data) return "Public Clouds";
  if (data.available === false) return "Public Clouds: no accounts configured";
  let text = `Public Clouds: ${shown(data.instances)} instance(s), ${data.running ?? 0} running`;
  if (data.unreachable && data.unreachable.length > 0) text += ` · ${data.unreachable.length} unreachable`;
  return text;
}

export function modelsSummary(data?: ModelsAnswer): string {
  if (!data) return "Vellmoor Models";
  let text = `${shown(data.title)}: ${data.real_vm ? shown(data.state) : "placeholder"}`;
  if (data.ip) text += ` at ${data.ip}`;
  return text;
}

export function dnsHeading({ data, error }: Reading<DnsAnswer>): string {
  if (error) return "DNS check unavailable";
  if (!data) return "Checking split-DNS…";
  switch (data.state) {
    case "ok":
      return "Vellmoor DNS is working";
    case "degraded":
      return "Vellmoor DNS is degraded";
    case "starting":
      return "Appliance warming up…";
    default:
      return "Vellmoor DNS is unhealthy";
  }
}

export function meshHeading({ data, error }: Reading<MeshAnswer>): string {
  if (error) return "Mesh check unavailable";
  if (!data) return "Checking coordination server…";
  if (data.state === "ok") return "Coordination server online";
  if (data.state === "failover") return "Failover in effect (lighthouse serving)";
  return "Coordination server unreachable";
}

export function meshEndpointValue(ep: MeshEndpoint | undefined, lighthouse = false): string {
  if (lighthouse && !ep?.ip) return "not configured";
  if (ep?.code !== undefined && ep.code !== null) return `HTTP ${ep.code}`;
  if (ep?.err) return ep.err;
  return "no answer";
}

export function derpHeading(overall?: string): string {
  switch (overall) {
    case "healthy":
      return "DERP relays healthy";
    case "dead-region":
      return "DERP region down";
    case "local-network-suspect":
      return "DERP unreachable (uplink)";
    default:
      return "DERP region degraded";
  }
}

export function derpRegionLine(name: string, r: DerpRegion): string {
  let text = `${name}: ${shown(r.status)}`;
  if (r.latency_ms !== undefined && r.latency_ms !== null) text += ` · ${Math.round(r.latency_ms)}ms`;
  else if (r.https_up) text += " · https up, probe blank";
  else text += " · unreachable";
  return text;
}

export function powerElapsed(seconds?: number | null): string {
  if (seconds === undefined || seconds === null) return "unknown";
  const m = Math.round(seconds / 60);
  if (m < 60) return `${m}m`;
  return `${Math.floor(m / 60)}h ${m % 60}m`;
}

export function powerDelta(pct?: number | null): string {
  if (pct === undefined || pct === null) return "no delta";
  return `${pct >= 0 ? "+" : ""}${pct.toFixed(1)}%`;
}

/** The label-value lines of the power popover. */
export function powerLines(data: PowerAnswer): Array<[string, string]> {
  const b = data.battery ?? {};
  const num = (v: number | null | undefined, digits: number) =>
    v === undefined || v === null ? undefined : v.toFixed(digits);
  const lines: Array<[string, string]> = [
    [
      "Battery",
      b.capacity_pct === undefined || b.capacity_pct === null
        ? "unknown"
        : `${b.capacity_pct.toFixed(0)}% · ${b.status ?? "unknown"}`,
    ],
    ["Power", data.ac_online ? "plugged in" : "on battery"],
    ["Rate", num(b.power_now_w, 1) !== undefined ? `${num(b.power_now_w, 1)} W` : "unknown"],
    [
      "Energy",
      num(b.energy_now_wh, 1) !== undefined && num(b.energy_full_wh, 1) !== undefined
        ? `${num(b.energy_now_wh, 1)} / ${num(b.energy_full_wh, 1)} Wh`
        : "unknown",
    ],
    [
      "Temp / cycles",
      `${num(b.temperature_c, 1) !== undefined ? `${num(b.temperature_c, 1)} C` : "?"} · ${b.cycle_count ?? "?"}`,
    ],
    ["TuneD", `${data.tuned?.active_profile ?? "unknown"} -> ${data.policy?.desired_profile ?? "none"}`],
    ["Auto policy", data.policy?.apply_enabled ? "enabled" : "dry-run"],
  ];
  const session = data.tracking?.current_session;
  if (session) {
    lines.push([
      "Session",
      `${session.status ?? "active"} · ${powerElapsed(session.elapsed_s)} · ${powerDelta(session.pct_delta)}`,
    ]);
  }
  return lines;
}

/** The battery percentage shown beside the power dot. */
export function batteryPercent(data?: PowerAnswer): string | null {
  const pct = data?.battery?.capacity_pct;
  return pct === undefined || pct === null ? null : `${pct.toFixed(0)}%`;
}

/** A link target from a health answer, only when it is a plain web address. */
export function webUrl(url: string | null | undefined): string | null {
  if (!url) return null;
  try {
    const parsed = new URL(url);
    return parsed.protocol === "http:" || parsed.protocol === "https:" ? parsed.href : null;
  } catch {
    return null;
  }
}
