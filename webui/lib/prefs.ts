import { readJson, writeJson } from "./storage";

export interface Prefs {
  defaultRamGb: number;
  defaultVcpus: number;
  defaultOsId: string;
  defaultUsername: string;
}

export const PREFS_KEY = "ambrel-prefs";
export const PREFS_CHANGED_EVENT = "ambrel-prefs-changed";

export const DEFAULT_PREFS: Readonly<Prefs> = Object.freeze({
  defaultRamGb: 16,
  defaultVcpus: 8,
  defaultOsId: "ubuntu",
  defaultUsername: "operator",
});

export function loadPrefs(): Prefs {
  const stored = readJson(PREFS_KEY);
  if (stored === null || typeof stored !== "object" || Array.isArray(stored)) return { ...DEFAULT_PREFS };
  return { ...DEFAULT_PREFS, ...(stored as Partial<Prefs>) };
}

export function savePrefs(changes: Partial<Prefs>): Prefs {
  const merged = { ...loadPrefs(), ...changes };
  writeJson(PREFS_KEY, merged);
  window.dispatchEvent(new CustomEvent(PREFS_CHANGED_EVENT, { detail: merged }));
  return merged;
}
