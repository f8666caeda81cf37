import type { ComponentType } from "react";
import { CloudsIndicator } from "./clouds-indicator";
import { CyberIndicator } from "./cyber-indicator";
import { DerpIndicator } from "./derp-indicator";
import { DnsIndicator } from "./dns-indicator";
import { HostIndicator } from "./host-indicator";
import { MeshIndicator } from "./mesh-indicator";
import { NetworkingIndicator } from "./networking-indicator";
import { AlertsIndicator, LogsIndicator, ModelsIndicator, SecurityIndicator, WickpaneIndicator } from "./plain-indicators";
import { PowerIndicator } from "./power-indicator";
import { TelemetryIndicator } from "./telemetry-indicator";
import { WorkloadIndicator } from "./workload-indicator";

/** The health indicators in display order. */
export const indicatorRegistry: ReadonlyArray<{ id: string; Component: ComponentType }> = [
  { id: "dns", Component: DnsIndicator },
  { id: "cyber", Component: CyberIndicator },
  { id: "mesh", Component: MeshIndicator },
  { id: "networking", Component: NetworkingIndicator },
  { id: "clouds", Component: CloudsIndicator },
  { id: "derp", Component: DerpIndicator },
  { id: "workload", Component: WorkloadIndicator },
  { id: "host", Component: HostIndicator },
  { id: "power", Component: PowerIndicator },
  { id: "telemetry", Component: TelemetryIndicator },
  { id: "wickpane", Component: WickpaneIndicator },
  { id: "logs", Component: LogsIndicator },
  { id: "models", Component: ModelsIndicator },
  { id: "security", Component: SecurityIndicator },
  { id: "alerts", Component: AlertsIndicator },
];
