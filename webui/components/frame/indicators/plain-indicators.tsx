"use client";

import { modelsSummary } from "@/lib/health";
import { useHealthRead } from "@/lib/swr/use-health-read";
import { useModelsStatus } from "@/lib/swr/use-models-status";
import { ExtensionBadge } from "../extension-badge";
import { IndicatorContent, IndicatorLink, IndicatorPlain } from "./indicator-parts";

export function WickpaneIndicator() {
  return (
    <IndicatorPlain name="Wickpane status" tooltip="Wickpane">
      <IndicatorContent icon={<ExtensionBadge ext="wickpane" />} label="Wickpane" />
    </IndicatorPlain>
  );
}

export function LogsIndicator() {
  return (
    <IndicatorLink href="/telemetry/" name="Logs status" tooltip="Logs">
      <IndicatorContent icon={<ExtensionBadge ext="logs" />} label="Logs" />
    </IndicatorLink>
  );
}

export function ModelsIndicator() {
  const { data, dot } = useModelsStatus();
  return (
    <IndicatorLink href="/models" name="Models status" tooltip={modelsSummary(data)} dot={dot}>
      <IndicatorContent icon={<ExtensionBadge ext="models" />} label="Models" dot={dot} />
    </IndicatorLink>
  );
}

export function SecurityIndicator() {
  const { dot } = useHealthRead("security");
  return (
    <IndicatorLink href="/security" name="Security status" tooltip="Security" dot={dot}>
      <IndicatorContent icon={<ExtensionBadge ext="security" />} label="Security" dot={dot} />
    </IndicatorLink>
  );
}

export function AlertsIndicator() {
  const { dot } = useHealthRead("alerts");
  return (
    <IndicatorLink href="/alerts" name="Alerts status" tooltip="Alerts" dot={dot}>
      <IndicatorContent icon={<ExtensionBadge ext="alerts" />} label="Alerts" dot={dot} />
    </IndicatorLink>
  );
}
