"use client";

import { faApple } from "@fortawesome/free-brands-svg-icons";
import { Smartphone } from "lucide-react";
import { FaIcon } from "@/components/ui/fa-icon";
import { deviceLine, type AlertDevice } from "@/lib/alerts-rules";
import { cn } from "@/lib/cn";

/** One phone: its icon, name and platform, and how many alerts it takes and when it was seen. */
export function DeviceButton({ device, selected, onSelect }: { device: AlertDevice; selected: boolean; onSelect: () => void }) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      data-device={device.device_id}
      onClick={onSelect}
      className={cn(
        "min-w-0 rounded-xl border p-3 text-left transition-colors",
        "focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-brand-500",
        selected ? "border-rose-500 bg-rose-500/10" : "border-line bg-surface hover:bg-surface-mute",
      )}
    >
      <div className="flex items-center gap-2">
        {device.platform === "ios" ? (
          <FaIcon icon={faApple} size={16} className="shrink-0 text-fg-muted" />
        ) : (
          <Smartphone className="h-4 w-4 shrink-0 text-fg-muted" aria-hidden="true" />
        )}
        <span className="min-w-0 flex-1 truncate text-sm font-medium text-fg-strong">{device.name ?? device.device_id}</span>
        {device.platform && (
          // The rose tint of the selected card takes the faint text below 4.5:1.
          <span className={cn("shrink-0 text-[10px] uppercase tracking-wide", selected ? "text-fg-muted" : "text-fg-faint")}>{device.platform}</span>
        )}
      </div>
      <div className="mt-1 truncate text-xs text-fg-muted">{deviceLine(device)}</div>
    </button>
  );
}
