"use client";

import { Bug, CirclePlay, LifeBuoy, Server } from "lucide-react";
import Link from "next/link";
import { ReplayBadge } from "@/components/frame/replay-badge";
import { StatTile } from "@/components/ops/stat-tile";
import { Card } from "@/components/ui/card";
import { replayView } from "@/lib/replay-rules";
import { useReplayVm } from "@/lib/swr/use-replay-vm";

const linkClass =
  "inline-flex items-center gap-1 rounded-md border border-line bg-surface px-3 py-1.5 text-sm font-medium text-fg-brand hover:bg-surface-mute focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500";

export function ReplayPage() {
  const { vm, error } = useReplayVm();
  const view = replayView(vm, !!error);
  const good = "text-emerald-600 dark:text-emerald-400";

  return (
    <div className="space-y-6">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div className="flex min-w-0 flex-1 basis-72 items-start gap-3">
          <ReplayBadge size={30} className="mt-0.5" />
          <div className="min-w-0">
            <h1 className="text-h1 font-semibold text-fg-strong">Vellmoor Replay</h1>
            <p className="mt-0.5 text-sm text-fg-muted">
              Product support &amp; feedback — session replay and error tracking for Vellmoor products.
            </p>
          </div>
        </div>
        <Link href={`/vm?name=${encodeURIComponent(view.name)}`} className={linkClass}>
          VM details
        </Link>
      </div>
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-2 md:grid-cols-4">
        <StatTile
          label="Status"
          icon={Server}
          iconClassName={view.running ? good : "text-amber-600 dark:text-amber-400"}
          value={view.status}
        />
        <StatTile label="Session replay" icon={CirclePlay} iconClassName={good} value="OpenReplay" />
        <StatTile label="Error feedback" icon={Bug} iconClassName={good} value="GlitchTip" />
        <StatTile label="Support" icon={LifeBuoy} iconClassName={good} value="Vellmoor" />
      </div>
      <div className="grid grid-cols-1 gap-4 lg:grid-cols-2">
        <Card title="Session replay" description="Watch real user sessions to understand and support what people actually did.">
          <a href={`http://${view.address}`} target="_blank" rel="noreferrer noopener" className={linkClass}>
            Open OpenReplay ↗
          </a>
        </Card>
        <Card title="Error feedback" description="Crash & error reports with user feedback, routed from the fleet to GlitchTip.">
          <a href={`http://${view.address}:8000`} target="_blank" rel="noreferrer noopener" className={linkClass}>
            Open GlitchTip ↗
          </a>
        </Card>
      </div>
      <p className="text-sm text-fg-muted">
        Vellmoor Replay handles product support, feedback approval, and session replay. VM:{" "}
        <code className="font-mono text-xs text-fg-default select-text">{view.name}</code> ({view.address}).
      </p>
    </div>
  );
}
