"use client";

import { useEffect } from "react";

export interface MonitorInfo {
  size?: { width: number; height: number };
  scaleFactor?: number;
}

/** The largest logical window size for a monitor, or null when it leaves no room. */
export function maxWindowSize(monitor: MonitorInfo): { width: number; height: number } | null {
  if (!monitor.size) return null;
  const scale = monitor.scaleFactor || 1;
  const width = Math.floor(monitor.size.width / scale) - 24;
  const height = Math.floor(monitor.size.height / scale) - 100;
  return width > 0 && height > 0 ? { width, height } : null;
}

export function WindowMaxSize() {
  useEffect(() => {
    let mounted = true;
    (async () => {
      try {
        const { hasBridge, invoke } = await import("@/lib/bridge");
        if (!mounted || !hasBridge()) return;
        const monitor = await invoke<MonitorInfo | null>("plugin:window|current_monitor");
        if (!monitor) return;
        const size = maxWindowSize(monitor);
        if (size) await invoke("plugin:window|set_max_size", { value: { Logical: size } });
      } catch {
        // Pages the shell does not trust may not size the window; nothing to do.
      }
    })();
    return () => {
      mounted = false;
    };
  }, []);
  return null;
}
