"use client";

import { readAlertCatalog, readAlertDevices, readAlertsHealth } from "@/lib/alerts-answers";
import { readProblem } from "./failed-read";
import { healthReads } from "./health-reads";
import { useAnswer } from "./use-health-read";
import { backgroundPoll, useRead } from "./use-read";

export const ALERT_CATALOG_KEY = "/api/alerts/catalog";
export const ALERT_DEVICES_KEY = "/api/alerts/devices";

/** The alert catalog every 30 s; a failed read ("alerts <status>") keeps what was read before. */
export function useAlertCatalog() {
  const r = useRead<unknown>(ALERT_CATALOG_KEY, { refreshInterval: 30_000, keepPreviousData: true });
  const data = useAnswer(r.data, readAlertCatalog);
  return { data, error: r.error ? readProblem("alerts", r.error) : undefined };
}

/** The phones and their subscriptions every 15 s, previous list kept while it refreshes. */
export function useAlertDevices() {
  const r = useRead<unknown>(ALERT_DEVICES_KEY, { refreshInterval: 15_000, keepPreviousData: true });
  const data = useAnswer(r.data, readAlertDevices);
  return { data, error: r.error ? readProblem("alerts", r.error) : undefined };
}

/** The agent's dot and status line every 30 s; the extensions menu reads the same key. */
export function useAlertsHealth() {
  const h = healthReads.alerts;
  const r = useRead<unknown>(h.url, backgroundPoll(h.refreshMs, h.dedupeMs));
  return useAnswer(r.data, readAlertsHealth);
}
