import { preload } from "swr";
import { fetcher } from "@/lib/api";
import { HOST_KEY } from "./use-host";
import { VMS_KEY } from "./use-vms";

/**
 * Starts the dashboard's first reads as soon as its code is loaded, instead
 * of after the page has hydrated: the hooks then pick up the answers already
 * on their way. Other pages load this code too when a link to "/" prefetches
 * it, and must not read the fleet for nothing.
 */
export function preloadFleet(): void {
  if (typeof window === "undefined") return;
  const path = window.location.pathname;
  if (path !== "/" && path !== "/index.html") return;
  void preload(VMS_KEY, fetcher).catch(() => {});
  void preload(HOST_KEY, fetcher).catch(() => {});
}
