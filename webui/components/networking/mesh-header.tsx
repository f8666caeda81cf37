"use client";

import { Plus } from "lucide-react";
import { Code } from "@/components/ui/code";
import type { MeshHealth } from "@/lib/mesh";
import { withoutScheme } from "@/lib/mesh-rules";
import { EndpointBadge } from "./endpoint-badge";

/** The page's heading, where the mesh is run from, and the way to enrol a device. */
export function MeshHeader({ health, onAddDevice }: { health: MeshHealth | undefined; onAddDevice: () => void }) {
  return (
    <div className="flex flex-wrap items-start justify-between gap-3">
      <div className="min-w-0">
        <h1 className="text-h1 font-semibold text-fg-strong">Networking</h1>
        <p className="mt-1 flex flex-wrap items-center gap-x-1.5 gap-y-1 text-sm text-fg-muted">
          <span>Devices on your Tollhaven Connect mesh.</span>
          <span>
            Backed by <Code>headscale</Code> at{" "}
            {health?.url ? <Code>{withoutScheme(health.url)}</Code> : <span className="text-fg-faint">…</span>}
          </span>
          {health?.endpoint && <EndpointBadge endpoint={health.endpoint} />}
        </p>
      </div>
      <button
        type="button"
        onClick={onAddDevice}
        disabled={!health?.available}
        className="inline-flex h-9 shrink-0 items-center gap-1.5 rounded-md bg-emerald-700 px-3 text-sm font-medium text-white hover:bg-emerald-800 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500 disabled:cursor-not-allowed disabled:opacity-50"
      >
        <Plus className="h-4 w-4" aria-hidden="true" />
        Add device
      </button>
    </div>
  );
}
