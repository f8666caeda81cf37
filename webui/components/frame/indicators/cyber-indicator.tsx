"use client";

import { isCyberPaused } from "@/lib/health";
import { useHealthRead } from "@/lib/swr/use-health-read";
import { ExtensionBadge } from "../extension-badge";
import { IndicatorContent, IndicatorLink } from "./indicator-parts";

export function CyberIndicator() {
  const { data, dot } = useHealthRead("cyber");
  const paused = isCyberPaused(data);
  return (
    <IndicatorLink
      href="/signals"
      name="Signals status"
      tooltip={paused ? "Vellmoor Signals — Paused (scanning stopped)" : "Vellmoor Signals"}
      dot={dot}
    >
      <IndicatorContent
        icon={<ExtensionBadge ext="signals" />}
        label={paused ? "Signals · Paused" : "Signals"}
        dot={dot}
      />
    </IndicatorLink>
  );
}
