import type { InventoryObservation } from "@/lib/signals";
import { observationDetail, observationReading, observationTitle, STREAM_LENGTH, utcShown } from "@/lib/signals-rules";
import { NamespaceIcon } from "./namespace-icon";

export function ObservationStream({ observations }: { observations: InventoryObservation[] }) {
  return (
    <div>
      <h3 className="text-xs font-semibold uppercase tracking-wide text-fg-subtle">Observation Stream</h3>
      <ul tabIndex={0} aria-label="Observation stream" className="mt-2 max-h-[15rem] divide-y divide-line overflow-y-auto rounded-lg border border-line focus-visible:outline-2 focus-visible:outline-brand-500">
        {observations.slice(0, STREAM_LENGTH).map((o, i) => (
          <li key={`${o.observed_utc}-${o.address}-${i}`} className="flex items-start gap-2 px-3 py-2 text-sm">
            <NamespaceIcon namespace={o.namespace} className="mt-0.5 text-fg-subtle" />
            <div className="min-w-0 flex-1">
              <div className="truncate font-medium text-fg-strong">{observationTitle(o)}</div>
              <div className="truncate text-xs text-fg-muted">{observationDetail(o)}</div>
            </div>
            <div className="shrink-0 text-right">
              <div className="font-mono text-xs text-fg-default">{observationReading(o)}</div>
              <div className="font-mono text-[11px] text-fg-subtle">{utcShown(o.observed_utc)}</div>
            </div>
          </li>
        ))}
      </ul>
    </div>
  );
}
