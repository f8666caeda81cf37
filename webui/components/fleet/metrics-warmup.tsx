"use client";

import { useOnScreenNames, type OnScreenStore } from "@/lib/on-screen";
import { useMetricsWarmup } from "@/lib/swr/use-metrics-warmup";

function Warm({ name }: { name: string }) {
  useMetricsWarmup(name);
  return null;
}

/**
 * Keeps the detail page's history of the records on screen in the cache.
 * Only those: with hundreds of VMs a read per record would be hundreds of
 * reads a minute for charts nobody opens.
 */
export function MetricsWarmup({ onScreen, visible }: { onScreen: OnScreenStore; visible: ReadonlySet<string> }) {
  const names = useOnScreenNames(onScreen);
  return (
    <>
      {names
        .filter((n) => visible.has(n))
        .map((name) => (
          <Warm key={name} name={name} />
        ))}
    </>
  );
}
