"use client";

import { Power } from "lucide-react";
import { useState } from "react";
import { Card } from "@/components/ui/card";
import { api } from "@/lib/api";
import { messageOf } from "@/lib/clipboard";
import { bootMixedNote } from "@/lib/settings-rules";
import { BOOT_ON_HOST_KEY, useBootOnHost } from "@/lib/swr/use-boot-on-host";
import { useWrite } from "@/lib/swr/use-write";
import { toast } from "@/lib/toast";

export function HostStartupCard() {
  const boot = useBootOnHost();
  const write = useWrite();
  const [saving, setSaving] = useState(false);
  const mixed = bootMixedNote(boot);

  const change = async (enabled: boolean) => {
    setSaving(true);
    const result = await write({ action: "Boot on host", call: () => api.setBootOnHost(enabled), revalidate: [BOOT_ON_HOST_KEY], onFailure: "quiet" });
    setSaving(false);
    if (result.ok) toast.ok(enabled ? "Will start on host boot." : "Won't start on host boot.");
    else toast.error(messageOf(result.error));
  };

  return (
    <Card title="Host startup" description="Whether Vellmoor starts when the host boots, so managed VMs and CTs can autostart before login.">
      <div className="flex items-start justify-between gap-4">
        <div className="flex min-w-0 items-start gap-3">
          <Power className="mt-0.5 h-5 w-5 shrink-0 text-fg-subtle" aria-hidden="true" />
          <div className="min-w-0">
            <label htmlFor="boot-on-host" className="text-sm font-medium text-fg-default">
              Start ambrel on host boot
            </label>
            <p className="text-xs text-fg-muted">
              Enables systemd user linger and the vellmoor API unit so the API and managed resources come up before login.
              {mixed && <em> {mixed}</em>}
            </p>
          </div>
        </div>
        <label className="flex shrink-0 items-center gap-2 text-sm text-fg-default">
          <input
            id="boot-on-host"
            type="checkbox"
            checked={boot?.enabled ?? false}
            disabled={boot === undefined || saving}
            onChange={(e) => void change(e.target.checked)}
            className="h-4 w-4 accent-emerald-600 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500 disabled:cursor-not-allowed"
          />
          <span aria-hidden="true">{boot?.enabled ? "On" : "Off"}</span>
        </label>
      </div>
    </Card>
  );
}
