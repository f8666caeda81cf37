"use client";

import { useState } from "react";
import type { EventFilter, SecurityEvent } from "@/lib/security";
import { AddCameraToggle, SecurityHeader } from "./security-header";
import { CalibrationBar } from "./calibration-bar";
import { CamerasSection } from "./cameras-section";
import { EventDialog } from "./event-dialog";
import { EventsSection } from "./events-section";
import { LocationsSection } from "./locations-section";
import { SecurityStats } from "./security-stats";
import { useSecurityEvents } from "@/lib/swr/use-security-events";
import { useSecurityHealth } from "@/lib/swr/use-security-health";

export function SecurityPage() {
  const [filter, setFilter] = useState<EventFilter>("all");
  const [open, setOpen] = useState<SecurityEvent | null>(null);
  const [adding, setAdding] = useState(false);
  const health = useSecurityHealth();
  const events = useSecurityEvents();

  return (
    <div className="space-y-6">
      <SecurityHeader addToggle={<AddCameraToggle open={adding} onToggle={() => setAdding((v) => !v)} />} />
      <CalibrationBar />
      <CamerasSection formOpen={adding} onAdded={() => setAdding(false)} />
      <SecurityStats health={health.data} healthFailed={!!health.error} events={events.events ?? []} />
      <LocationsSection health={health.data} />
      <EventsSection events={events.events} problem={events.problem} filter={filter} onFilter={setFilter} onOpen={setOpen} />
      <p className="text-xs text-fg-muted">
        Owner face embeddings stay on the host and never leave it. Disarm when you&apos;re in the room; alarms pause automatically while
        calibrating.
      </p>
      {open && <EventDialog event={open} onClose={() => setOpen(null)} />}
    </div>
  );
}
