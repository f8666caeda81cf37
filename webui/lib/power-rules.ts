// The power page's texts and colours from a power health answer. Pure, so
// each rule is a table test; the page only places what these return.
import { powerElapsed, type PowerAnswer } from "./health";

export type ChipTone = "green" | "amber" | "red" | "grey";

/** The header chip: red on a failed read or a red dot, amber for amber or yellow, green for green, grey otherwise. */
export function powerChipTone(data: PowerAnswer | undefined, failed: boolean): ChipTone {
  if (failed || data?.dot === "red") return "red";
  if (data?.dot === "amber" || data?.dot === "yellow") return "amber";
  if (data?.dot === "green") return "green";
  return "grey";
}

export function powerChipLabel(data: PowerAnswer | undefined, failed: boolean): string {
  if (failed) return "unavailable";
  if (!data) return "checking";
  return data.status ?? "";
}

export interface PowerTileText {
  value: string;
  hint: string;
}

const present = (v: number | null | undefined): v is number => v !== undefined && v !== null;

export function sourceTile(data: PowerAnswer | undefined): PowerTileText {
  if (!data) return { value: "Checking", hint: "Waiting for health probe." };
  return {
    value: data.ac_online ? "Plugged in" : "Battery/unknown",
    hint: data.expected_plugged ? "Expected to stay on AC power." : "No AC expectation configured.",
  };
}

export function batteryTile(data: PowerAnswer | undefined): PowerTileText {
  const b = data?.battery;
  return {
    value: present(b?.capacity_pct) ? `${b.capacity_pct.toFixed(0)}%` : "-",
    hint: b?.status ?? "Battery telemetry unavailable on this host.",
  };
}

export function rateTile(data: PowerAnswer | undefined): PowerTileText {
  const b = data?.battery;
  return {
    value: present(b?.power_now_w) ? `${b.power_now_w.toFixed(1)} W` : "unknown",
    hint:
      present(b?.energy_now_wh) && present(b?.energy_full_wh)
        ? `${b.energy_now_wh.toFixed(1)} / ${b.energy_full_wh.toFixed(1)} Wh`
        : "Energy unknown",
  };
}

export function sessionTile(data: PowerAnswer | undefined): PowerTileText {
  const s = data?.tracking?.current_session;
  const delta = s?.pct_delta;
  return {
    value: powerElapsed(s?.elapsed_s),
    hint: present(delta) ? `${delta >= 0 ? "+" : ""}${delta.toFixed(1)}%` : "No battery delta",
  };
}

/** The label-value rows of the "Battery And Policy" card. */
export function policyRows(data: PowerAnswer | undefined): Array<[string, string]> {
  const b = data?.battery;
  const temp = present(b?.temperature_c) ? `${b.temperature_c.toFixed(1)} C` : "?";
  const cycles = present(b?.cycle_count) ? String(b.cycle_count) : "?";
  return [
    ["Host", data?.host || "-"],
    ["AC online", data ? String(data.ac_online === true) : "-"],
    ["Battery status", b?.status ?? "unknown"],
    ["Temperature / cycles", `${temp} / ${cycles}`],
    ["Active profile", data?.tuned?.active_profile ?? "unknown"],
    ["Desired profile", data?.policy?.desired_profile ?? "none"],
    ["Auto policy", data?.policy?.apply_enabled ? "enabled" : "dry-run"],
  ];
}
