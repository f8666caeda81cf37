import { Camera, DoorOpen, Mic, ShieldAlert } from "lucide-react";
import { StatTile } from "@/components/ops/stat-tile";
import type { SecurityEvent, SecurityHealth } from "@/lib/security";
import { countCaptures, statusTile, sttTile, type Tone } from "@/lib/security-rules";

const toneClass: Record<Tone, string> = {
  green: "text-emerald-600 dark:text-emerald-400",
  amber: "text-amber-600 dark:text-amber-400",
  red: "text-red-600 dark:text-red-400",
};

export function SecurityStats({ health, healthFailed, events }: { health?: SecurityHealth; healthFailed: boolean; events: SecurityEvent[] }) {
  const status = statusTile(health, healthFailed);
  const stt = sttTile(health);
  const captures = countCaptures(events);
  return (
    <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
      <StatTile label="Status" icon={ShieldAlert} iconClassName={toneClass[status.tone]} value={status.value} />
      <StatTile label="Captures" icon={Camera} iconClassName={toneClass[captures > 0 ? "amber" : "green"]} value={captures} />
      <StatTile label="Locations" icon={DoorOpen} iconClassName={toneClass.green} value={health?.locations?.length ?? 0} />
      <StatTile label="STT" icon={Mic} iconClassName={toneClass[stt.tone]} value={stt.value} />
    </div>
  );
}
