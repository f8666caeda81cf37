"use client";

import { ArrowDown, ArrowLeft, ArrowRight, ArrowUp, Crosshair, House, ZoomIn, ZoomOut, type LucideIcon } from "lucide-react";
import { NUDGES } from "@/lib/security-rules";

const padButton =
  "inline-flex h-9 w-9 items-center justify-center rounded-md border border-line bg-surface text-fg-default hover:bg-surface-mute focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500";
const sideButton =
  "inline-flex h-9 items-center gap-1.5 rounded-md border border-line bg-surface px-2.5 text-xs font-medium text-fg-default hover:bg-surface-mute focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500";

function PadButton({ title, icon: Icon, onClick }: { title: string; icon: LucideIcon; onClick: () => void }) {
  return (
    <button type="button" title={title} aria-label={title} className={padButton} onClick={onClick}>
      <Icon className="h-4 w-4" aria-hidden="true" />
    </button>
  );
}

/** The direction pad and the zoom and focus column; each button sends its command from the fixed table. */
export function PtzPad({ onCommand }: { onCommand: (command: string) => void }) {
  return (
    <div className="flex items-start gap-3">
      <div className="grid grid-cols-3 gap-1" role="group" aria-label="Pan and tilt">
        <span />
        <PadButton title="up" icon={ArrowUp} onClick={() => onCommand(NUDGES.up)} />
        <span />
        <PadButton title="left" icon={ArrowLeft} onClick={() => onCommand(NUDGES.left)} />
        <PadButton title="center" icon={House} onClick={() => onCommand("home")} />
        <PadButton title="right" icon={ArrowRight} onClick={() => onCommand(NUDGES.right)} />
        <span />
        <PadButton title="down" icon={ArrowDown} onClick={() => onCommand(NUDGES.down)} />
        <span />
      </div>
      <div className="flex flex-col gap-1" role="group" aria-label="Zoom and focus">
        <button type="button" className={sideButton} onClick={() => onCommand(NUDGES.zoomIn)}>
          <ZoomIn className="h-3.5 w-3.5" aria-hidden="true" />
          zoom in
        </button>
        <button type="button" className={sideButton} onClick={() => onCommand(NUDGES.zoomOut)}>
          <ZoomOut className="h-3.5 w-3.5" aria-hidden="true" />
          zoom out
        </button>
        <button type="button" className={sideButton} onClick={() => onCommand(NUDGES.focusFar)}>
          <Crosshair className="h-3.5 w-3.5" aria-hidden="true" />
          focus far
        </button>
      </div>
    </div>
  );
}
