import { shown } from "@/lib/fields";
import type { InventoryDevice } from "@/lib/signals";
import { deviceName, sortedDevices, utcShown } from "@/lib/signals-rules";
import { NamespaceChip } from "./namespace-icon";

export function RecentDevices({ devices }: { devices: InventoryDevice[] }) {
  const list = sortedDevices(devices);
  return (
    <div>
      <h3 className="text-xs font-semibold uppercase tracking-wide text-fg-subtle">Recent Devices</h3>
      <div role="region" tabIndex={0} aria-label="Recent devices" className="mt-2 max-h-[19rem] overflow-y-auto rounded-lg border border-line focus-visible:outline-2 focus-visible:outline-brand-500">
        <ul className="divide-y divide-line md:hidden">
          {list.map((d) => (
            <li key={d.id} className="px-3 py-2 text-sm">
              <div className="flex items-center justify-between gap-2">
                <NamespaceChip namespace={d.namespace} />
                <span className="font-mono text-[11px] text-fg-subtle">{utcShown(d.last_seen_utc)}</span>
              </div>
              <div className="mt-1 truncate font-medium text-fg-strong">{deviceName(d)}</div>
              <div className="flex items-center justify-between gap-2 text-xs text-fg-muted">
                <span className="truncate font-mono select-text">{d.address ?? "-"}</span>
                <span className="shrink-0">{shown(d.observations)} obs</span>
              </div>
            </li>
          ))}
        </ul>
        <table className="hidden w-full text-left text-sm md:table">
          <thead className="sticky top-0 bg-surface">
            <tr className="border-b border-line text-[11px] uppercase tracking-wide text-fg-subtle">
              {["Type", "Name", "Address", "Last seen", "Obs"].map((h) => (
                <th key={h} scope="col" className="px-3 py-2 font-medium">
                  {h}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {list.map((d) => (
              <tr key={d.id} className="border-b border-line last:border-0">
                <td className="px-3 py-1.5">
                  <NamespaceChip namespace={d.namespace} />
                </td>
                <td className="max-w-40 truncate px-3 py-1.5 text-fg-strong" title={deviceName(d)}>
                  {deviceName(d)}
                </td>
                <td className="px-3 py-1.5 font-mono text-xs text-fg-default select-text">{d.address ?? "-"}</td>
                <td className="whitespace-nowrap px-3 py-1.5 font-mono text-xs text-fg-muted">{utcShown(d.last_seen_utc)}</td>
                <td className="px-3 py-1.5 text-right tabular-nums text-fg-default">{shown(d.observations)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
}
