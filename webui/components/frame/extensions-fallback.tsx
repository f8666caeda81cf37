import { Puzzle } from "lucide-react";
import { StatusDot } from "./status-dot";

/** Stands in for the extensions menu when it failed to render, so the header keeps its shape. */
export function ExtensionsFallback() {
  return (
    <span
      title="Vellmoor Extensions — unavailable"
      className="inline-flex items-center gap-1.5 rounded-md px-2 py-1.5 text-sm text-white/50"
      data-extensions-fallback=""
    >
      <Puzzle className="h-4 w-4" aria-hidden="true" />
      <span className="hidden sm:inline">Extensions</span>
      <StatusDot dot={{ tone: "zinc" }} />
    </span>
  );
}
