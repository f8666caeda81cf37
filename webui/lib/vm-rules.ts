import type { IconDefinition } from "@fortawesome/fontawesome-common-types";
import { faFedora } from "@fortawesome/free-brands-svg-icons/faFedora";
import { faLinux } from "@fortawesome/free-brands-svg-icons/faLinux";
import { faUbuntu } from "@fortawesome/free-brands-svg-icons/faUbuntu";
import { cloudProviders, type CloudProvider } from "./cloud-providers";
import type { ExtensionKey } from "./extensions";
import type { VmRecord } from "./vm";

const REPLAY_NAMES = new Set(["vellmoor-replay", "hollowmere-replay"]);
const LOGS_PREFIX = "VELLMOOR-LOGS";

export const isReplayName = (name: string) => REPLAY_NAMES.has(name);
export const isLogApplianceName = (name: string) => name.startsWith(LOGS_PREFIX);

export function vmDisplayName(vm: Pick<VmRecord, "name" | "title">): string {
  if (vm.name === "VELLMOOR-CYBER-001" || vm.name.startsWith("VELLMOOR-CYBER")) return "Vellmoor Signals";
  if (isReplayName(vm.name)) return "Vellmoor Replay";
  const title = vm.title?.trim() ?? "";
  return title !== "" ? title : vm.name;
}

export function vmHref(vm: Pick<VmRecord, "name">): string {
  const { name } = vm;
  if (name === "VELLMOOR-NETWORKING-001") return "/networking";
  if (name.startsWith(LOGS_PREFIX)) return "/telemetry";
  if (name.startsWith("VELLMOOR-MODELS")) return "/models";
  if (name === "VELLMOOR-CYBER-001") return "/signals";
  if (name.startsWith("VELLMOOR-SECURITY")) return "/security";
  if (isReplayName(name)) return "/vellmoor-replay";
  return `/vm?name=${encodeURIComponent(name)}`;
}

function matchesFamily(name: string, upper: string, lower: string): boolean {
  const l = name.toLowerCase();
  return name.startsWith(upper) || l === lower || l.startsWith(`${lower}-`);
}

export function extensionForVmName(name: string): ExtensionKey | null {
  if (matchesFamily(name, "VELLMOOR-CYBER", "vellmoor-cyber")) return "signals";
  if (matchesFamily(name, LOGS_PREFIX, "vellmoor-logs")) return "logs";
  if (name.startsWith("VELLMOOR-MODELS")) return "models";
  if (matchesFamily(name, "VELLMOOR-NETWORKING", "vellmoor-networking")) return "networking";
  if (matchesFamily(name, "VELLMOOR-SECURITY", "vellmoor-security")) return "security";
  return null;
}

export function isInfrastructureVm(vm: Pick<VmRecord, "name" | "category">): boolean {
  return (
    vm.category === "infrastructure" ||
    isLogApplianceName(vm.name) ||
    isReplayName(vm.name) ||
    extensionForVmName(vm.name) !== null
  );
}

export function isAlarmVm(vm: Pick<VmRecord, "state" | "disk_free">): boolean {
  return vm.disk_free?.level === "crit" || vm.state === "crashed" || vm.state === "blocked";
}

export function isCloudInstance(vm: Pick<VmRecord, "provider">): boolean {
  return vm.provider === "digitalocean" || vm.provider === "aws";
}

export function cloudProviderOf(vm: Pick<VmRecord, "provider">): CloudProvider | null {
  return vm.provider === "digitalocean" || vm.provider === "aws" ? cloudProviders[vm.provider] : null;
}

export function stateDotColour(state: string | undefined): string {
  switch (state) {
    case "running":
      return "var(--color-success-500)";
    case "paused":
    case "suspended":
    case "shutting-down":
      return "var(--color-warning-500)";
    case "blocked":
    case "crashed":
      return "var(--color-error-500)";
    default:
      return "var(--text-faint)";
  }
}

export const clampRatio = (ratio: number) => (Number.isFinite(ratio) ? Math.min(1, Math.max(0, ratio)) : 0);

export type UsageBand = "bad" | "warn" | "ok";

export function usageBand(ratio: number): UsageBand {
  const r = clampRatio(ratio);
  if (r >= 0.85) return "bad";
  if (r >= 0.6) return "warn";
  return "ok";
}

/** Usage bars; host capacity bars pass `okColour` for the lowest band. */
export function usageColour(ratio: number, okColour = "var(--color-success-500)"): string {
  const band = usageBand(ratio);
  if (band === "bad") return "var(--color-error-500)";
  if (band === "warn") return "var(--color-warning-500)";
  return okColour;
}

export interface OsInfo {
  brand: "Ubuntu" | "Fedora" | "Linux";
  colour: string;
  icon: IconDefinition;
  version: string;
}

export function detectOs(vm: Pick<VmRecord, "name" | "title" | "os_id" | "os_version">): OsInfo {
  const key = (vm.os_id ? vm.os_id : `${vm.title ?? ""} ${vm.name}`).toLowerCase();
  const known: Array<[string, OsInfo["brand"], string, IconDefinition]> = [
    ["ubuntu", "Ubuntu", "#E95420", faUbuntu],
    ["fedora", "Fedora", "#3C6EB4", faFedora],
  ];
  for (const [word, brand, colour, icon] of known) {
    if (!key.includes(word)) continue;
    let version = vm.os_version ?? "";
    if (!vm.os_version) {
      const m = new RegExp(`${word}[-_]?(\\d+(?:\\.\\d+)?(?:lts)?)`, "i").exec(key);
      version = m ? m[1].toUpperCase() : "";
    }
    return { brand, colour, icon, version };
  }
  return { brand: "Linux", colour: "var(--text-muted)", icon: faLinux, version: vm.os_version ?? "" };
}

export interface CardTint {
  /** Gradient in the light theme. */
  background: string;
  /** Gradient when the root carries the `dark` class. */
  backgroundDark: string;
  border: string;
  hoverBorder: string;
  /** The card sits on a dark gradient in both themes and needs light text. */
  inverted: boolean;
}

const gradient = (rgb: string, from: number, to: number) =>
  `linear-gradient(135deg, rgba(${rgb},${from.toFixed(2)}), rgba(${rgb},${to.toFixed(2)}))`;

function plainTint(rgb: string, light: [number, number], dark: [number, number], border: [number, number]): CardTint {
  return {
    background: gradient(rgb, ...light),
    backgroundDark: gradient(rgb, ...dark),
    border: `rgba(${rgb},${border[0].toFixed(2)})`,
    hoverBorder: `rgba(${rgb},${border[1].toFixed(2)})`,
    inverted: false,
  };
}

function fixedDarkTint(stops: string, border: string, hoverBorder: string): CardTint {
  const g = `linear-gradient(135deg, ${stops})`;
  return { background: g, backgroundDark: g, border, hoverBorder, inverted: true };
}

const SLATE = "148,163,184";
const GREEN = "34,197,94";
const BLUE = "30,64,175";
const GREY = "100,116,139";

type TintKind = "template" | "alarm" | "cloud" | "logs" | "infra-running" | "application" | "running" | "other";

function tintKind(vm: VmRecord, alarm: boolean): TintKind {
  if (vm.is_template) return "template";
  if (alarm) return "alarm";
  if (isCloudInstance(vm)) return "cloud";
  if (isLogApplianceName(vm.name)) return "logs";
  if (vm.category === "infrastructure" && vm.state === "running") return "infra-running";
  if (vm.category === "application") return "application";
  if (vm.state === "running") return "running";
  return "other";
}

/**
 * The card's background and border. `forceAlarm` lets the log appliance
 * card show its telemetry problem with the alarm look.
 */
export function vmCardTint(vm: VmRecord, forceAlarm = false): CardTint {
  switch (tintKind(vm, forceAlarm || isAlarmVm(vm))) {
    case "template":
      return plainTint(SLATE, [0.1, 0.03], [0.14, 0.05], [0.35, 0.7]);
    case "alarm":
      return fixedDarkTint("#0a0a0a 0%, #2a0606 45%, #7f1d1d 100%", "rgba(239,68,68,0.85)", "rgba(248,113,113,0.95)");
    case "cloud": {
      const rgb = cloudProviderOf(vm)!.rgb;
      return vm.state === "running"
        ? plainTint(rgb, [0.18, 0.05], [0.26, 0.07], [0.5, 0.85])
        : plainTint(rgb, [0.1, 0.04], [0.13, 0.05], [0.35, 0.7]);
    }
    case "logs":
      return fixedDarkTint("#0a0a0a 0%, #04201d 45%, #0a3b35 100%", "rgba(13,148,136,0.65)", "rgba(20,184,166,0.90)");
    case "infra-running":
    case "running":
      return plainTint(GREEN, [0.2, 0.07], [0.24, 0.09], [0.45, 0.8]);
    case "application":
      return plainTint(BLUE, [0.18, 0.06], [0.24, 0.08], [0.45, 0.8]);
    case "other":
      return plainTint(GREY, [0.14, 0.05], [0.18, 0.06], [0.35, 0.65]);
  }
}

export interface RowTint {
  background: string;
  borderLeft: string;
}

export function vmRowTint(vm: VmRecord): RowTint {
  const row = (rgb: string, bg: number, border: number) => ({
    background: `rgba(${rgb},${bg})`,
    borderLeft: `2px solid rgba(${rgb},${border})`,
  });
  switch (tintKind(vm, isAlarmVm(vm))) {
    case "template":
      return row(SLATE, 0.06, 0.55);
    case "alarm":
      return row("239,68,68", 0.1, 0.75);
    case "cloud":
      return row(cloudProviderOf(vm)!.rgb, 0.09, 0.7);
    case "logs":
      return row("13,148,136", 0.09, 0.75);
    case "infra-running":
    case "running":
      return row(GREEN, 0.09, 0.65);
    case "application":
      return row(BLUE, 0.09, 0.65);
    case "other":
      return row(GREY, 0.07, 0.5);
  }
}
