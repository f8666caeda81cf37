"use client";

import { useMemo } from "react";
import { readDeviceInventory } from "@/lib/signals-answers";
import { backgroundPoll, useRead } from "./use-read";

export const DEVICE_INVENTORY_KEY = "/api/cyber/device-inventory";

/** Signals' rolling device inventory, kept while a refresh runs or fails. */
export function useDeviceInventory() {
  const r = useRead<unknown>(DEVICE_INVENTORY_KEY, backgroundPoll(15_000));
  const data = useMemo(() => (r.data === undefined ? undefined : readDeviceInventory(r.data)), [r.data]);
  return { data, error: r.error };
}
