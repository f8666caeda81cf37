"use client";

import { Camera as CameraIcon } from "lucide-react";
import { useSecurityCameras } from "@/lib/swr/use-security-cameras";
import { AddCameraForm } from "./add-camera-form";
import { CameraCard } from "./camera-card";

export function CamerasSection({ formOpen, onAdded }: { formOpen: boolean; onAdded: () => void }) {
  const { cameras, agentDown, isLoading } = useSecurityCameras();
  const list = cameras ?? [];
  return (
    <section aria-labelledby="security-cameras" className="space-y-3">
      <h2 id="security-cameras" className="flex items-center gap-2 text-sm font-semibold text-fg-strong">
        <CameraIcon className="h-4 w-4 text-fg-subtle" aria-hidden="true" />
        Cameras ({list.length})
      </h2>
      {agentDown && (
        <div role="status" className="rounded-lg border border-amber-500/40 bg-amber-500/10 px-3 py-2 text-sm text-amber-900 dark:text-amber-200">
          Camera agent not reachable — the list and previews will populate once the host agent is serving the multi-camera API.
        </div>
      )}
      {formOpen && <AddCameraForm onAdded={onAdded} />}
      {isLoading && cameras === undefined ? (
        <div className="h-24 animate-pulse rounded-lg bg-surface-mute" aria-label="Loading cameras" />
      ) : list.length === 0 ? (
        <p className="rounded-lg border border-dashed border-line px-3 py-4 text-center text-sm text-fg-muted">
          No cameras configured yet. Use “Add camera” to attach a USB, RTSP, or ONVIF camera.
        </p>
      ) : (
        <ul className="grid grid-cols-1 gap-3 sm:grid-cols-2 lg:grid-cols-3">
          {list.map((c) => (
            <CameraCard key={c.id} camera={c} />
          ))}
        </ul>
      )}
    </section>
  );
}
