"use client";

import { X } from "lucide-react";
import { useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import type { CreatedKey } from "@/lib/mesh";
import { FOCUSABLE, keepTabInside } from "@/lib/focus-trap";
import { EnrolmentForm } from "./enrolment-form";
import { EnrolmentResult } from "./enrolment-result";

/** "Add device": a key for a new device, then the command that enrols it. */
export function EnrolmentDialog({ onClose }: { onClose: () => void }) {
  const [created, setCreated] = useState<CreatedKey | null>(null);
  const titleId = useId();
  return (
    <Modal titleId={titleId} onClose={onClose} view={created ? "result" : "form"}>
      {created ? (
        <EnrolmentResult titleId={titleId} created={created} onDone={onClose} />
      ) : (
        <EnrolmentForm titleId={titleId} onCreated={setCreated} onCancel={onClose} />
      )}
    </Modal>
  );
}

/** A centred panel over a dimmed page; the backdrop, the close button and Escape close it, and Tab stays inside. */
function Modal({ titleId, onClose, view, children }: { titleId: string; onClose: () => void; view: string; children: ReactNode }) {
  const panel = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    return () => before?.focus();
  }, []);

  // The first control of each view takes the focus: when the form gives way
  // to the result, the button that was pressed is gone, and the focus would
  // fall out of the dialog (where Escape and Tab no longer reach it).
  useEffect(() => {
    (body.current?.querySelector<HTMLElement>(FOCUSABLE) ?? panel.current?.querySelector<HTMLElement>(FOCUSABLE))?.focus();
  }, [view]);

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "Escape") {
      e.stopPropagation();
      onClose();
      return;
    }
    keepTabInside(e, panel.current);
  };

  return (
    <div className="fixed inset-0 z-[60] flex items-center justify-center p-3" onKeyDown={onKeyDown} data-vellmoor-no-drag="">
      <div className="absolute inset-0 bg-black/50" aria-hidden="true" onClick={onClose} />
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="relative max-h-[90vh] w-[min(560px,92vw)] overflow-y-auto rounded-xl border border-line bg-surface p-4 shadow-xl sm:p-6"
      >
        <button
          type="button"
          aria-label="close"
          onClick={onClose}
          className="absolute right-3 top-3 rounded p-1 text-fg-muted hover:bg-surface-mute hover:text-foreground focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-brand-500"
        >
          <X className="h-4 w-4" aria-hidden="true" />
        </button>
        <div ref={body}>{children}</div>
      </div>
    </div>
  );
}
