import { Card } from "@/components/ui/card";

const LINES = [
  "Tailnet fleet scope: all nodes.",
  "UniFi firewall path: vellmoor-unifi-mcp read-only smoke.",
  "Suricata path: ET Open via suricata-update.",
  "External enrichment: local facts first, Shodan/Censys/GreyNoise later.",
];

export function SignalsCard() {
  return (
    <Card title="Signals">
      <ul className="space-y-2 text-sm text-fg-default">
        {LINES.map((line) => (
          <li key={line}>{line}</li>
        ))}
      </ul>
    </Card>
  );
}
