"use client";

import { useEffect } from "react";
import { toast } from "@/lib/toast";

// Versions already announced in this page load, shared by every mount.
const announced = new Set<string>();

const errorText = (e: unknown) =>
  typeof e === "string" ? e : e instanceof Error ? e.message : String(e);

export function UpdateNotice() {
  useEffect(() => {
    if (typeof window.__VELLMOOR__ === "undefined") return;
    let disposed = false;
    let unlisten: (() => void) | undefined;

    (async () => {
      try {
        const { listen, invoke } = await import("@/lib/bridge");
        const stop = await listen<{ version?: unknown }>("updater:update-available", ({ payload }) => {
          const version = payload?.version;
          if (typeof version !== "string" || version === "" || announced.has(version)) return;
          announced.add(version);
          toast.sticky(`Update ${version} available`, {
            label: "Restart to update",
            run: () => {
              toast.info("Downloading update — Vellmoor restarts when it's ready");
              invoke("updater_install_and_restart").catch((e: unknown) => toast.error(`Update failed: ${errorText(e)}`));
            },
          });
        });
        if (disposed) stop();
        else unlisten = stop;
      } catch {
        // The shell refuses events to pages it does not trust: no notice.
      }
    })();

    return () => {
      disposed = true;
      unlisten?.();
    };
  }, []);
  return null;
}
