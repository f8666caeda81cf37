"use client";

import { Camera, Volume2 } from "lucide-react";
import { cn } from "@/lib/cn";
import type { SecurityEvent } from "@/lib/security";
import { eventTime, eventVerdict, faceScoreText, hasFile, hasFrame, mediaPath, verdictLabel, verdictTone, type EventTone } from "@/lib/security-rules";
import { EventBadge } from "./event-badge";

const borderClass: Record<EventTone, string> = {
  alert: "border-red-500",
  owner: "border-emerald-500",
  warn: "border-amber-500",
  muted: "border-line/70",
  pending: "border-line/70",
};

export function EventCard({ event, onOpen }: { event: SecurityEvent; onOpen: () => void }) {
  const verdict = eventVerdict(event);
  const score = faceScoreText(event);
  return (
    <li data-event={event.id}>
      <button
        type="button"
        onClick={onOpen}
        aria-label={`Open event ${event.kind ?? ""} ${eventTime(event.ts_ms)}`}
        className={cn(
          "block w-full overflow-hidden rounded-xl border-2 bg-surface text-left hover:bg-surface-mute focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500",
          borderClass[verdictTone(verdict)],
        )}
      >
        {hasFrame(event) ? (
          <img src={mediaPath(event, "frame.jpg")} alt="event frame" loading="lazy" className="aspect-video w-full bg-zinc-900 object-cover" />
        ) : (
          <div className="flex aspect-video w-full items-center justify-center bg-zinc-900">
            <Camera className="h-6 w-6 text-zinc-500" aria-hidden="true" />
          </div>
        )}
        <div className="space-y-1 p-2.5">
          <div className="flex flex-wrap items-center gap-1.5 text-xs text-fg-default">
            <span>{eventTime(event.ts_ms)}</span>
            <EventBadge verdict={verdict} />
            {score && <span className="text-fg-muted">{score}</span>}
          </div>
          <div className="flex items-center gap-1.5 text-xs text-fg-muted">
            <span className="truncate">{verdictLabel(verdict) ?? event.kind ?? ""}</span>
            {event.alerted && <span className="text-red-700 dark:text-red-400">· alerted</span>}
            {hasFile(event, "audio.wav") && <Volume2 className="h-3.5 w-3.5 shrink-0" aria-label="has audio" />}
          </div>
        </div>
      </button>
    </li>
  );
}
