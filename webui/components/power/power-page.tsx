"use client";

import { Battery, Gauge, PlugZap, Timer, Zap } from "lucide-react";
import { PageHeading } from "@/components/ops/page-heading";
import { StatTile } from "@/components/ops/stat-tile";
import { StatusChip } from "@/components/ops/status-chip";
import { batteryTile, powerChipLabel, powerChipTone, rateTile, sessionTile, sourceTile } from "@/lib/power-rules";
import { useHealthRead } from "@/lib/swr/use-health-read";
import { PowerAlertsCard } from "./power-alerts-card";
import { PowerPolicyCard } from "./power-policy-card";

export function PowerPage() {
  // The extensions menu reads the same key, so its last answer shows at once.
  const { data, error, problem } = useHealthRead("power");
  const failed = !!error;
  const source = sourceTile(data);
  const battery = batteryTile(data);
  const rate = rateTile(data);
  const session = sessionTile(data);

  return (
    <div className="space-y-6">
      <PageHeading
        title="Power"
        description="Host power telemetry, battery policy, and power-saving state for the Vellmoor node."
        aside={<StatusChip tone={powerChipTone(data, failed)} label={powerChipLabel(data, failed)} />}
      />
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-2 md:grid-cols-4">
        <StatTile label="Power source" icon={data?.ac_online ? PlugZap : Battery} value={source.value} hint={source.hint} />
        <StatTile label="Battery" icon={Gauge} value={battery.value} hint={battery.hint} />
        <StatTile label="Rate" icon={Zap} value={rate.value} hint={rate.hint} />
        <StatTile label="Session" icon={Timer} value={session.value} hint={session.hint} />
      </div>
      <div className="grid grid-cols-1 gap-4 lg:grid-cols-2">
        <PowerPolicyCard data={data} />
        <PowerAlertsCard data={data} problem={problem} />
      </div>
    </div>
  );
}
