import { cn } from "@/lib/cn";
import type { TelemetryAnswer } from "@/lib/health";
import { telemetryTiles } from "@/lib/telemetry-rules";

/** The pipeline's four figures; a tile's value turns to the error colour when it is bad. */
export function TelemetryTiles({ health }: { health: TelemetryAnswer | undefined }) {
  return (
    <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
      {telemetryTiles(health).map((tile) => (
        <div key={tile.label} data-tile={tile.label} data-bad={tile.bad || undefined} className="min-w-0 rounded-xl border border-line bg-surface p-4">
          <div className="truncate text-xs text-fg-muted">{tile.label}</div>
          <div className={cn("mt-1 truncate text-2xl font-semibold tabular-nums", tile.bad ? "text-fg-error" : "text-fg-strong")}>
            {tile.value}
          </div>
        </div>
      ))}
    </div>
  );
}
