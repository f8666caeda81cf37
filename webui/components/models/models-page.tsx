"use client";

import { PageHeading } from "@/components/ops/page-heading";
import { StatTile } from "@/components/ops/stat-tile";
import { modelsTiles } from "@/lib/models-rules";
import { useModelsStatus } from "@/lib/swr/use-models-status";
import { HealthSignalsCard } from "./health-signals-card";
import { LibraryInventoryCard } from "./library-inventory-card";

export function ModelsPage() {
  const { data, error } = useModelsStatus();
  return (
    <div className="space-y-6">
      <PageHeading
        title="Models"
        description="Local model health and library inventory for Vellmoor-managed hosts and appliance VMs."
      />
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-2 md:grid-cols-4">
        {modelsTiles(data, !!error).map((t) => (
          <StatTile key={t.label} label={t.label} value={t.value} hint={t.hint} />
        ))}
      </div>
      <div className="grid grid-cols-1 gap-4 lg:grid-cols-[1.2fr_1fr]">
        <LibraryInventoryCard data={data} />
        <HealthSignalsCard />
      </div>
    </div>
  );
}
