// The badge vocabulary of the host's extensions and utilities.

export type ExtensionKey = "signals" | "logs" | "models" | "networking" | "security" | "alerts" | "wickpane";

export const extensionBadges: Record<ExtensionKey, { letter: string; colour: string; label: string }> = {
  // Amber and cyan one shade darker than their 500s, so the white letter holds 3:1.
  signals: { letter: "s", colour: "#D97706", label: "Vellmoor Signals" },
  logs: { letter: "L", colour: "#0891B2", label: "Vellmoor Logs" },
  models: { letter: "M", colour: "#8B5CF6", label: "Vellmoor Models" },
  networking: { letter: "N", colour: "#3B82F6", label: "Vellmoor Networking" },
  security: { letter: "S", colour: "#475569", label: "Vellmoor Security" },
  alerts: { letter: "A", colour: "#F43F5E", label: "Vellmoor Alerts" },
  wickpane: { letter: "C", colour: "#65A30D", label: "Wickpane" },
};

export type UtilityKey = "dns" | "mesh" | "derp" | "workload" | "host" | "power" | "telemetry";
