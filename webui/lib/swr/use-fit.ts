"use client";

import { createContext, createElement, useContext, useMemo, type ReactNode } from "react";
import { readFitMap } from "@/lib/fleet-answers";
import type { FitVerdict } from "@/lib/vm";
import { readFit } from "@/lib/vm-answers";
import { backgroundPoll, useRead } from "./use-read";

const HOUR_MS = 3_600_000;

export const fitKey = (name: string) => `/api/vms/${encodeURIComponent(name)}/fit`;

/** Every VM's verdict in one answer, by name. Not under "/api/vms/", where any name could be a VM's. */
export const FLEET_FIT_KEY = "/api/fit";

interface FleetFit {
  verdicts?: Map<string, FitVerdict>;
  /** The fleet read failed before any answer: each card reads its own verdict. */
  failed: boolean;
}

const FleetFitContext = createContext<FleetFit | null>(null);

/**
 * Gives the cards inside it their verdicts from one read of the whole fleet's,
 * instead of one read per card. `enabled` false reads nothing until needed.
 */
export function FleetFitProvider({ enabled = true, children }: { enabled?: boolean; children: ReactNode }) {
  const { data, error } = useRead<unknown>(enabled ? FLEET_FIT_KEY : null, backgroundPoll(HOUR_MS, HOUR_MS));
  const verdicts = useMemo(() => (data === undefined ? undefined : readFitMap(data)), [data]);
  const failed = error !== undefined && verdicts === undefined;
  const value = useMemo(() => ({ verdicts, failed }), [verdicts, failed]);
  return createElement(FleetFitContext.Provider, { value }, children);
}

/**
 * A VM's right-sizing verdict, refreshed hourly; undefined until a usable
 * answer exists. The verdict changes by the hour, so every card of the same
 * VM shares one read for the hour: a card that mounts again (another view,
 * a re-sorted fleet, a page left and re-entered) reads the cached verdict
 * instead of asking again. Inside a `FleetFitProvider` the verdict comes from
 * the fleet's answer; a VM that answer does not name (one made since) reads
 * its own.
 */
export function useFit(name: string): FitVerdict | undefined {
  const fleet = useContext(FleetFitContext);
  const fromFleet = fleet?.verdicts?.get(name);
  const ownRead = fleet === null || fleet.failed || (fleet.verdicts !== undefined && fromFleet === undefined);
  const { data } = useRead<unknown>(ownRead ? fitKey(name) : null, backgroundPoll(HOUR_MS, HOUR_MS));
  const own = useMemo(() => (data === undefined ? undefined : readFit(data)), [data]);
  return fromFleet ?? own;
}
