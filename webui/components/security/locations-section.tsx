import { cn } from "@/lib/cn";
import type { SecurityHealth } from "@/lib/security";
import { DEFAULT_STALE_S, locationLine, locationTone, type Tone } from "@/lib/security-rules";

const dotClass: Record<Tone, string> = { green: "bg-emerald-500", amber: "bg-amber-500", red: "bg-red-500" };

/** One row per location the health lists; nothing at all when it lists none. */
export function LocationsSection({ health }: { health?: SecurityHealth }) {
  const locations = health?.locations ?? [];
  if (locations.length === 0) return null;
  const stale = health?.stale_threshold_s ?? DEFAULT_STALE_S;
  return (
    <section aria-labelledby="security-locations" className="space-y-2">
      <h2 id="security-locations" className="text-sm font-semibold text-fg-strong">
        Locations
      </h2>
      <ul className="divide-y divide-line rounded-xl border border-line bg-surface">
        {locations.map((loc) => {
          const tone = locationTone(loc, stale);
          return (
            <li key={loc.location} data-location={loc.location} data-tone={tone} className="flex items-center gap-2 px-3 py-2 text-sm">
              <span className={cn("h-2.5 w-2.5 shrink-0 rounded-full", dotClass[tone])} aria-label={tone} role="img" />
              <span className="font-medium text-fg-strong">{loc.location}</span>
              <span className="min-w-0 text-fg-muted">{locationLine(loc)}</span>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
