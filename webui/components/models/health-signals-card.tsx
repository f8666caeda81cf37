import { Activity, Database, HardDrive, ShieldCheck } from "lucide-react";
import { Card } from "@/components/ui/card";

const SIGNALS = [
  { icon: Database, text: "Model inventory by host, VM, runtime, family, quantization, size, and last-used time." },
  { icon: Activity, text: "Runtime health for local inference services, including process status and probe latency." },
  { icon: HardDrive, text: "Storage pressure across model cache paths before appliance clones or pulls start." },
  { icon: ShieldCheck, text: "Policy signals for private/local-only models and future handoff to Telemetry/Security." },
];

export function HealthSignalsCard() {
  return (
    <Card title="Health Signals" description="First-pass checklist for the Models extension.">
      <ul className="space-y-3">
        {SIGNALS.map(({ icon: Icon, text }) => (
          <li key={text} className="flex items-start gap-3 text-sm text-fg-default">
            <Icon className="mt-0.5 h-4 w-4 shrink-0 text-fg-subtle" aria-hidden="true" />
            <span>{text}</span>
          </li>
        ))}
      </ul>
    </Card>
  );
}
