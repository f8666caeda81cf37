import { Card } from "@/components/ui/card";
import type { ModelsAnswer } from "@/lib/health";
import { libraryRows, vantrelLine } from "@/lib/models-rules";

export function LibraryInventoryCard({ data }: { data: ModelsAnswer | undefined }) {
  return (
    <Card
      title="Library Inventory"
      description="Local model catalog and serving route for Vantrel, Vellmoor, and edge-first workloads."
    >
      <dl className="grid grid-cols-1 gap-x-6 gap-y-2 rounded-lg bg-surface-mute p-3 font-mono text-xs sm:grid-cols-2">
        {libraryRows(data).map(([label, value]) => (
          <div key={label} className="flex min-w-0 items-baseline justify-between gap-3">
            <dt className="text-fg-muted">{label}</dt>
            <dd className="min-w-0 truncate text-fg-default select-text" title={value}>
              {value}
            </dd>
          </div>
        ))}
      </dl>
      <p className="mt-3 text-sm text-fg-muted">{vantrelLine(data)}</p>
    </Card>
  );
}
