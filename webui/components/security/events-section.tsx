"use client";

import { ShieldAlert } from "lucide-react";
import { cn } from "@/lib/cn";
import type { EventFilter, SecurityEvent } from "@/lib/security";
import { emptyEventsText, eventCounts, filterEvents } from "@/lib/security-rules";
import { EventCard } from "./event-card";

const FILTERS: { value: EventFilter; label: string }[] = [
  { value: "all", label: "All" },
  { value: "alerts", label: "Alerts only" },
  { value: "people", label: "People only" },
];

export function EventsSection({
  events,
  problem,
  filter,
  onFilter,
  onOpen,
}: {
  events?: SecurityEvent[];
  problem?: string;
  filter: EventFilter;
  onFilter: (f: EventFilter) => void;
  onOpen: (e: SecurityEvent) => void;
}) {
  const all = events ?? [];
  const shown = filterEvents(all, filter);
  return (
    <section aria-labelledby="security-events" className="space-y-3">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <h2 id="security-events" className="flex flex-wrap items-center gap-2 text-sm font-semibold text-fg-strong">
          <ShieldAlert className="h-4 w-4 text-fg-subtle" aria-hidden="true" />
          Alerts
          <span className="text-xs font-normal text-fg-muted">{eventCounts(all)}</span>
        </h2>
        <div role="group" aria-label="Event filter" className="flex gap-1">
          {FILTERS.map((f) => (
            <button
              key={f.value}
              type="button"
              aria-pressed={filter === f.value}
              onClick={() => onFilter(f.value)}
              className={cn(
                "h-8 rounded-md border px-2.5 text-xs font-medium focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500",
                filter === f.value ? "border-brand-500 bg-brand-soft text-fg-brand" : "border-line bg-surface text-fg-default hover:bg-surface-mute",
              )}
            >
              {f.label}
            </button>
          ))}
        </div>
      </div>
      {problem && events === undefined && <p className="text-sm text-fg-error">Events could not be read: {problem}</p>}
      {events === undefined && !problem ? (
        <div className="h-32 animate-pulse rounded-lg bg-surface-mute" aria-label="Loading events" />
      ) : shown.length === 0 ? (
        <p className="rounded-lg border border-dashed border-line px-3 py-4 text-center text-sm text-fg-muted">{emptyEventsText(all.length, filter)}</p>
      ) : (
        <ul className="grid grid-cols-1 gap-3 sm:grid-cols-2 lg:grid-cols-3 xl:grid-cols-4">
          {shown.map((e) => (
            <EventCard key={`${e.location}/${e.id}`} event={e} onOpen={() => onOpen(e)} />
          ))}
        </ul>
      )}
    </section>
  );
}
