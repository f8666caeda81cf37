"use client";

import { Camera as CameraIcon, Network, Radio, Trash2, Webcam, type LucideIcon } from "lucide-react";
import { api } from "@/lib/api";
import { cn } from "@/lib/cn";
import { securityPaths, type Camera } from "@/lib/security";
import { cameraTypeLabel, isCameraUp } from "@/lib/security-rules";
import { useWrite } from "@/lib/swr/use-write";

const typeIcon = (type: string | undefined): LucideIcon =>
  type === "v4l2" ? Webcam : type === "rtsp" ? Radio : type === "onvif" ? Network : CameraIcon;

export function CameraCard({ camera }: { camera: Camera }) {
  const write = useWrite();
  const Icon = typeIcon(camera.type);
  const remove = () => {
    if (!window.confirm(`Remove camera "${camera.name}"?`)) return;
    // Not reported: the next read of the list shows whether it went.
    void write({ action: "Remove camera", call: () => api.securityRemoveCamera(camera.id), revalidate: [securityPaths.cameras], onFailure: "quiet" });
  };
  return (
    <li data-camera={camera.id} className="min-w-0 overflow-hidden rounded-xl border border-line bg-surface">
      <img
        src={`/api/security/preview.jpg?cam=${encodeURIComponent(camera.id)}`}
        alt={`${camera.name} preview`}
        loading="lazy"
        className="aspect-video w-full bg-zinc-900 object-cover"
      />
      <div className="flex items-start gap-2 p-3">
        <Icon className="mt-0.5 h-4 w-4 shrink-0 text-fg-subtle" aria-hidden="true" />
        <div className="min-w-0 flex-1">
          <div className="flex items-center gap-2">
            <span className="truncate text-sm font-medium text-fg-strong">{camera.name}</span>
            {camera.ptz && <span className="rounded bg-surface-mute px-1.5 py-0.5 text-[10px] font-semibold text-fg-muted">PTZ</span>}
          </div>
          <p className="mt-0.5 truncate text-xs text-fg-muted">
            <span className={cn(isCameraUp(camera.state) ? "text-emerald-700 dark:text-emerald-400" : "text-amber-700 dark:text-amber-400")}>
              {camera.state ?? "?"}
            </span>
            {" · "}
            {cameraTypeLabel(camera.type)}
            {camera.ip && ` · ${camera.ip}`}
          </p>
        </div>
        <button
          type="button"
          title="Remove camera"
          aria-label={`Remove camera ${camera.name}`}
          onClick={remove}
          className="rounded p-1.5 text-fg-muted hover:bg-surface-mute hover:text-fg-error focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-brand-500"
        >
          <Trash2 className="h-4 w-4" aria-hidden="true" />
        </button>
      </div>
    </li>
  );
}
