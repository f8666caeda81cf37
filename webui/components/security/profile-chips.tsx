import { Cable, HardDrive, Move, Signal, Speaker, Usb, Wifi, type LucideIcon } from "lucide-react";
import type { CameraProfile } from "@/lib/security";

const connectionIcon = (c: string | undefined): LucideIcon | undefined =>
  c === "usb" ? Usb : c === "wifi" ? Wifi : c === "lte" ? Signal : c === "ethernet" ? Cable : undefined;

function Chip({ icon: Icon, children }: { icon?: LucideIcon; children: string }) {
  return (
    <span className="inline-flex items-center gap-1 rounded-full border border-line bg-surface-mute px-2 py-0.5 text-[11px] font-medium text-fg-default">
      {Icon && <Icon className="h-3 w-3" aria-hidden="true" />}
      {children}
    </span>
  );
}

/** What the chosen profile brings: its features, its connection and its notes. */
export function ProfileChips({ profile }: { profile: CameraProfile }) {
  return (
    <div className="mt-2 space-y-1">
      <div className="flex flex-wrap gap-1.5">
        {profile.ptz && <Chip icon={Move}>PTZ</Chip>}
        {profile.audio && <Chip icon={Speaker}>Audio</Chip>}
        {profile.local_storage && <Chip icon={HardDrive}>Local storage</Chip>}
        {profile.connection && <Chip icon={connectionIcon(profile.connection)}>{profile.connection.toUpperCase()}</Chip>}
      </div>
      {profile.notes && <p className="text-xs text-fg-muted">{profile.notes}</p>}
    </div>
  );
}
