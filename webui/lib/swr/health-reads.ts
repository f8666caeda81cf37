import {
  alertsDot,
  cloudsDot,
  cyberDot,
  derpDot,
  dnsDot,
  hostDot,
  meshDot,
  modelsDot,
  powerDot,
  securityDot,
  telemetryDot,
  type CloudsAnswer,
  type CyberAnswer,
  type DerpAnswer,
  type DnsAnswer,
  type Dot,
  type DotAnswer,
  type HostLoadAnswer,
  type MeshAnswer,
  type ModelsAnswer,
  type PowerAnswer,
  type Reading,
  type TelemetryAnswer,
} from "@/lib/health";
import {
  readClouds,
  readCyber,
  readDerp,
  readDns,
  readDotAnswer,
  readHostLoad,
  readMesh,
  readModels,
  readPower,
  readTelemetry,
} from "@/lib/health-answers";

/**
 * One health endpoint: its URL (the cache key), the tag its failures are
 * named by, its polling, how its JSON is read, and its dot.
 */
export interface HealthRead<T> {
  url: string;
  tag: string;
  refreshMs: number;
  dedupeMs: number;
  answer: (raw: unknown) => T;
  dot: (reading: Reading<T>) => Dot;
}

function read<T>(
  url: string,
  tag: string,
  refreshMs: number,
  answer: (raw: unknown) => T,
  dot: (r: Reading<T>) => Dot,
  dedupeMs = 10_000,
): HealthRead<T> {
  return { url, tag, refreshMs, dedupeMs, answer, dot };
}

export const healthReads = {
  dns: read<DnsAnswer>("/api/dns-check", "dns-check", 30_000, readDns, dnsDot),
  cyber: read<CyberAnswer>("/api/cyber/health", "cyber", 30_000, readCyber, cyberDot),
  mesh: read<MeshAnswer>("/api/tollhaven-connect-check", "tollhaven-connect-check", 30_000, readMesh, meshDot),
  clouds: read<CloudsAnswer>("/api/clouds/health", "clouds", 20_000, readClouds, cloudsDot),
  derp: read<DerpAnswer>("/api/derp/health", "derp", 60_000, readDerp, derpDot),
  // The host and models reads keep the library's de-duplication window.
  host: read<HostLoadAnswer>("/api/host/load", "host-load", 5_000, readHostLoad, hostDot, 2_000),
  power: read<PowerAnswer>("/api/power/health", "power", 30_000, readPower, powerDot),
  telemetry: read<TelemetryAnswer>("/api/telemetry/health", "telemetry", 30_000, readTelemetry, telemetryDot),
  models: read<ModelsAnswer>("/api/models/status", "models", 15_000, readModels, modelsDot, 2_000),
  security: read<DotAnswer>("/api/security/health", "security", 30_000, readDotAnswer, securityDot),
  alerts: read<DotAnswer>("/api/alerts/health", "alerts", 30_000, readDotAnswer, alertsDot),
};

export type HealthReadKey = keyof typeof healthReads;
export type HealthAnswer<K extends HealthReadKey> = (typeof healthReads)[K] extends HealthRead<infer T> ? T : never;
