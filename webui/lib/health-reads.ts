"use client";

import { useEffect, useState } from "react";
import useSWR, { type SWRConfiguration } from "swr";
import { checkedJsonFetcher, uncheckedJsonFetcher } from "./api";
import type {
  CloudsAnswer,
  CyberAnswer,
  DerpAnswer,
  DnsAnswer,
  DotAnswer,
  HostLoadAnswer,
  MeshAnswer,
  ModelsAnswer,
  PowerAnswer,
  SummaryAnswers,
  TelemetryAnswer,
} from "./health";

interface HealthRead {
  url: string;
  tag: string;
  refreshMs: number;
  dedupeMs: number;
}

const read = (url: string, tag: string, refreshMs: number, dedupeMs = 10_000): HealthRead => ({
  url,
  tag,
  refreshMs,
  dedupeMs,
});

export const healthReads = {
  dns: read("/api/dns-check", "dns-check", 30_000),
  cyber: read("/api/cyber/health", "cyber", 30_000),
  mesh: read("/api/tollhaven-connect-check", "tollhaven-connect-check", 30_000),
  clouds: read("/api/clouds/health", "clouds", 20_000),
  derp: read("/api/derp/health", "derp", 60_000),
  host: read("/api/host/load", "host-load", 5_000, 2_000),
  power: read("/api/power/health", "power", 30_000),
  telemetry: read("/api/telemetry/health", "telemetry", 30_000),
  models: read("/api/models/status", "models", 15_000, 2_000),
  security: read("/api/security/health", "security", 30_000),
  alerts: read("/api/alerts/health", "alerts", 30_000),
} as const;

export type HealthReadKey = keyof typeof healthReads;

interface HealthAnswers {
  dns: DnsAnswer;
  cyber: CyberAnswer;
  mesh: MeshAnswer;
  clouds: CloudsAnswer;
  derp: DerpAnswer;
  host: HostLoadAnswer;
  power: PowerAnswer;
  telemetry: TelemetryAnswer;
  models: ModelsAnswer;
  security: DotAnswer;
  alerts: DotAnswer;
}

const fetchers = Object.fromEntries(
  Object.entries(healthReads).map(([key, r]) => [key, checkedJsonFetcher((status) => `${r.tag} ${status}`)]),
) as Record<HealthReadKey, ReturnType<typeof checkedJsonFetcher>>;

/** One indicator's read: cached by URL, polled, never refetched on focus. */
export function useHealthRead<K extends HealthReadKey>(key: K) {
  const r = healthReads[key];
  return useSWR<HealthAnswers[K]>(r.url, fetchers[key] as (url: string) => Promise<HealthAnswers[K]>, {
    refreshInterval: r.refreshMs,
    dedupingInterval: r.dedupeMs,
    revalidateOnFocus: false,
    keepPreviousData: true,
  });
}

export function useModelsStatus() {
  return useHealthRead("models");
}

/** The networking indicator takes the mesh answer whatever its status. */
export function useNetworkingRead() {
  const r = healthReads.mesh;
  return useSWR<MeshAnswer>(r.url, uncheckedJsonFetcher<MeshAnswer>, {
    refreshInterval: r.refreshMs,
    dedupingInterval: r.dedupeMs,
    revalidateOnFocus: false,
    keepPreviousData: true,
  });
}

const SUMMARY_ORDER = ["telemetry", "cyber", "dns", "derp", "security", "alerts", "power", "clouds"] as const;
const STAGGER_MS = 150;

function useEnabledAfter(delayMs: number): boolean {
  const [enabled, setEnabled] = useState(delayMs === 0);
  useEffect(() => {
    if (delayMs === 0) return;
    const timer = setTimeout(() => setEnabled(true), delayMs);
    return () => clearTimeout(timer);
  }, [delayMs]);
  return enabled;
}

const summaryOptions = (key: HealthReadKey): SWRConfiguration => ({
  refreshInterval: key === "derp" ? 60_000 : 30_000,
  dedupingInterval: 10_000,
  revalidateOnFocus: false,
  keepPreviousData: true,
});

function useSummaryRead<K extends (typeof SUMMARY_ORDER)[number]>(key: K, index: number): HealthAnswers[K] | undefined {
  // The eight background reads start one after another so the first paint
  // does not fire them all at once.
  const enabled = useEnabledAfter(index * STAGGER_MS);
  const { data } = useSWR<HealthAnswers[K]>(
    enabled ? healthReads[key].url : null,
    uncheckedJsonFetcher<HealthAnswers[K]>,
    summaryOptions(key),
  );
  return data;
}

export function useSummaryAnswers(): SummaryAnswers {
  return {
    telemetry: useSummaryRead("telemetry", 0),
    cyber: useSummaryRead("cyber", 1),
    dns: useSummaryRead("dns", 2),
    derp: useSummaryRead("derp", 3),
    security: useSummaryRead("security", 4),
    alerts: useSummaryRead("alerts", 5),
    power: useSummaryRead("power", 6),
    clouds: useSummaryRead("clouds", 7),
  };
}
