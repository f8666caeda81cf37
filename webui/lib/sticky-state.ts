"use client";

import { useEffect, useState, type Dispatch, type SetStateAction } from "react";
import { readJson, writeJson } from "./storage";

/**
 * A view choice remembered under "ambrel-ui:<key>". A null key keeps the
 * value in memory only.
 */
export function useStickyState<T>(key: string | null, initial: T): [T, Dispatch<SetStateAction<T>>] {
  const storageKey = key === null ? null : `ambrel-ui:${key}`;
  const [value, setValue] = useState<T>(initial);
  const [hydrated, setHydrated] = useState(false);

  useEffect(() => {
    if (storageKey === null) return;
    const stored = readJson(storageKey);
    if (stored !== undefined) setValue(stored as T);
    setHydrated(true);
  }, [storageKey]);

  useEffect(() => {
    // Until the remembered value has been read, writing would replace it
    // with the initial one.
    if (hydrated && storageKey !== null) writeJson(storageKey, value);
  }, [hydrated, storageKey, value]);

  return [value, setValue];
}
