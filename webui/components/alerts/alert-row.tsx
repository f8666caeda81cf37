"use client";

import { Bell, BellRing, Check } from "lucide-react";
import type { AlertDefinition } from "@/lib/alerts-rules";
import { cn } from "@/lib/cn";

/** One alert of the catalog with the selected phone's subscribe button. */
export function AlertRow({
  alert,
  subscribed,
  disabled,
  onToggle,
}: {
  alert: AlertDefinition;
  subscribed: boolean;
  disabled: boolean;
  onToggle: () => void;
}) {
  return (
    <li data-alert={alert.id} className="flex items-center gap-3 py-2.5">
      {subscribed ? (
        <BellRing className="h-4 w-4 shrink-0 text-rose-500" aria-hidden="true" />
      ) : (
        <Bell className="h-4 w-4 shrink-0 text-fg-faint" aria-hidden="true" />
      )}
      <div className="min-w-0 flex-1">
        <div className="truncate text-sm font-medium text-fg-strong">{alert.title ?? alert.id}</div>
        {alert.desc && <div className="truncate text-xs text-fg-muted">{alert.desc}</div>}
        {alert.default_ntfy_topic && (
          <div className="truncate font-mono text-[11px] text-fg-subtle">topic: {alert.default_ntfy_topic}</div>
        )}
      </div>
      <button
        type="button"
        disabled={disabled}
        aria-pressed={subscribed}
        aria-label={`${subscribed ? "Subscribed" : "Subscribe"}: ${alert.title ?? alert.id}`}
        onClick={onToggle}
        className={cn(
          "inline-flex h-8 shrink-0 items-center gap-1.5 rounded-md border px-3 text-xs font-medium transition-colors",
          "focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-brand-500 disabled:cursor-not-allowed disabled:opacity-50",
          subscribed
            ? "border-rose-500/50 bg-rose-500/10 text-rose-700 dark:text-rose-300"
            : "border-line bg-surface text-fg-default hover:bg-surface-mute",
        )}
      >
        {subscribed && <Check className="h-3.5 w-3.5" aria-hidden="true" />}
        {subscribed ? "Subscribed" : "Subscribe"}
      </button>
    </li>
  );
}
