"use client";

import { X } from "lucide-react";
import { useId } from "react";
import { ModalDialog } from "@/components/ui/modal-dialog";
import type { SecurityEvent } from "@/lib/security";
import { eventTime, eventVerdict, extraFrames, faceScoreText, hasFile, hasFrame, mediaPath, verdictLabel } from "@/lib/security-rules";
import { EventBadge } from "./event-badge";

/** One event as it was when opened: its frame, verdict, audio, transcript and extra frames. */
export function EventDialog({ event, onClose }: { event: SecurityEvent; onClose: () => void }) {
  const id = useId();
  const verdict = eventVerdict(event);
  const score = faceScoreText(event);
  const frames = extraFrames(event);
  return (
    <ModalDialog labelledBy={`${id}-title`} onClose={onClose} backdropClassName="bg-black/60" className="max-h-[90vh] max-w-2xl space-y-3">
      <div className="flex items-start justify-between gap-2">
        <h2 id={`${id}-title`} className="text-base font-semibold text-fg-strong">
          {event.kind ?? ""} · {eventTime(event.ts_ms)}
        </h2>
        <button
          type="button"
          aria-label="Close"
          onClick={onClose}
          className="rounded p-1 text-fg-muted hover:bg-surface-mute focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-brand-500"
        >
          <X className="h-4 w-4" aria-hidden="true" />
        </button>
      </div>
      {hasFrame(event) && (
        <img src={mediaPath(event, "frame.jpg")} alt="event" className="w-full rounded-lg bg-zinc-900" />
      )}
      <div className="flex flex-wrap items-center gap-2 text-sm text-fg-default">
        <EventBadge verdict={verdict} />
        <span>
          {event.location} · {verdictLabel(verdict) ?? "pending"}
        </span>
        {score && <span className="text-fg-muted">face {score}</span>}
        {event.alerted && <span className="text-red-700 dark:text-red-400">· alerted</span>}
      </div>
      {hasFile(event, "audio.wav") && <audio controls preload="none" src={mediaPath(event, "audio.wav")} className="w-full" aria-label="event audio" />}
      {event.transcript !== undefined ? (
        <p className="select-text text-sm text-fg-default">“{event.transcript}”</p>
      ) : (
        <p className="text-sm text-fg-muted">No transcript (STT runs on the VM brain).</p>
      )}
      {frames.length > 0 && (
        <div className="grid grid-cols-3 gap-2">
          {frames.map((f) => (
            <img key={f} src={mediaPath(event, f)} alt={f} className="w-full rounded bg-zinc-900" />
          ))}
        </div>
      )}
    </ModalDialog>
  );
}
