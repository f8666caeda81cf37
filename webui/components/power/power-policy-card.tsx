import { Card } from "@/components/ui/card";
import { LabelValue } from "@/components/ops/label-value";
import type { PowerAnswer } from "@/lib/health";
import { policyRows } from "@/lib/power-rules";

export function PowerPolicyCard({ data }: { data: PowerAnswer | undefined }) {
  return (
    <Card
      title="Battery And Policy"
      description="Current power readings and the policy Vellmoor would apply on Linux hosts with power tooling available."
    >
      <dl className="divide-y divide-line">
        {policyRows(data).map(([label, value]) => (
          <LabelValue key={label} label={label} value={value} />
        ))}
      </dl>
      {data?.policy?.reason && <p className="mt-3 text-xs text-fg-muted">{data.policy.reason}</p>}
    </Card>
  );
}
