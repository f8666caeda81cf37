"use client";

import { CircleCheck, CircleX, Info, TriangleAlert, X } from "lucide-react";
import { cn } from "@/lib/cn";
import { dismissToast, useToasts, type ToastTone } from "@/lib/toast";

const tones: Record<ToastTone, { icon: typeof Info; border: string; text: string }> = {
  ok: { icon: CircleCheck, border: "border-success-500/30", text: "text-fg-success" },
  info: { icon: Info, border: "border-brand-500/30", text: "text-fg-brand" },
  warn: { icon: TriangleAlert, border: "border-warning-500/30", text: "text-fg-warning" },
  error: { icon: CircleX, border: "border-error-500/30", text: "text-fg-error" },
};

export function Toaster() {
  const toasts = useToasts();

  return (
    // Held 1rem from both sides, so that on the narrow rail a long toast wraps instead of touching the left edge.
    <div className="pointer-events-none fixed bottom-4 left-4 right-4 z-50 flex flex-col items-end gap-2">
      {toasts.map((t) => {
        const tone = tones[t.tone];
        const Icon = tone.icon;
        return (
          <div
            key={t.id}
            role="status"
            data-tone={t.tone}
            className={cn(
              "pointer-events-auto flex max-w-[24rem] items-start gap-2 rounded-lg border bg-surface px-3.5 py-2.5 text-sm shadow-lg",
              tone.border,
            )}
          >
            <Icon className={cn("mt-0.5 h-4 w-4 shrink-0", tone.text)} aria-hidden="true" />
            <p className="min-w-0 flex-1 select-text break-words text-fg-default">{t.message}</p>
            {t.action && (
              <button
                type="button"
                onClick={t.action.run}
                className="shrink-0 rounded-md border border-brand-500/40 px-2 py-0.5 text-xs font-medium text-fg-brand hover:bg-brand-soft"
              >
                {t.action.label}
              </button>
            )}
            {t.sticky && (
              <button
                type="button"
                aria-label="Dismiss"
                title="Dismiss"
                onClick={() => dismissToast(t.id)}
                className="shrink-0 rounded p-0.5 text-fg-subtle hover:bg-surface-mute hover:text-foreground"
              >
                <X className="h-3.5 w-3.5" aria-hidden="true" />
              </button>
            )}
          </div>
        );
      })}
    </div>
  );
}
