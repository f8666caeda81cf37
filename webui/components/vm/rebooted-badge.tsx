"use client";

import { RotateCw } from "lucide-react";
import { useEffect, useState } from "react";
import { cn } from "@/lib/cn";
import { nowSeconds, rebootedState } from "@/lib/vm-widgets";

export function RebootedBadge({ lastRebootAt }: { lastRebootAt: number | null | undefined }) {
  const at = lastRebootAt ?? null;
  const [now, setNow] = useState(nowSeconds);

  useEffect(() => {
    if (at === null) return;
    setNow(nowSeconds());
    // The clock stops once the pill has gone, so an old reboot costs nothing.
    const timer = setInterval(() => {
      const t = nowSeconds();
      setNow(t);
      if (t - at >= 120) clearInterval(timer);
    }, 1000);
    return () => clearInterval(timer);
  }, [at]);

  const state = rebootedState(at, now);
  if (state === null || at === null) return null;
  return (
    <span
      title={`Rebooted at ${new Date(at * 1000).toLocaleString()}`}
      className={cn(
        "inline-flex items-center gap-1 rounded-full bg-success-500/10 px-2 py-0.5 text-[11px] font-medium text-fg-success ring-1 ring-inset ring-success-500/20",
        state.pulse && "animate-pulse",
      )}
    >
      <RotateCw className="h-3 w-3" aria-hidden="true" />
      {state.text}
    </span>
  );
}
