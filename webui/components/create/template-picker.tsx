import { Sparkles } from "lucide-react";
import { Skeleton } from "@/components/ui/skeleton";
import { cn } from "@/lib/cn";
import type { TemplateEntry } from "@/lib/fleet-answers";

/** One card per template; four placeholders until the list has arrived (or when it could not be read). */
export function TemplatePicker({ templates, selected, onSelect }: { templates?: TemplateEntry[]; selected: string; onSelect: (id: string) => void }) {
  if (!templates) {
    return (
      <div aria-busy="true" className="grid grid-cols-1 gap-3 sm:grid-cols-2">
        {Array.from({ length: 4 }, (_, i) => (
          <Skeleton key={i} className="h-20 rounded-lg" />
        ))}
      </div>
    );
  }
  return (
    <div role="group" aria-label="Operating system" className="grid grid-cols-1 gap-3 sm:grid-cols-2">
      {templates.map((t) => {
        const on = t.id === selected;
        return (
          <button
            key={t.id}
            type="button"
            aria-pressed={on}
            data-template={t.id}
            onClick={() => onSelect(t.id)}
            className={cn(
              "min-w-0 rounded-lg border p-3 text-left transition-colors focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500",
              // The fixed pale brand tint would hold light text in the dark theme, which takes the soft tint instead.
              on ? "border-brand-500 bg-brand-25 ring-1 ring-brand-500 dark:bg-brand-soft" : "border-line bg-surface hover:border-gray-300 dark:hover:border-fg-faint",
            )}
          >
            <span className="flex items-center gap-1.5 text-sm font-medium text-fg-strong">
              {t.label}
              {on && <Sparkles className="h-3.5 w-3.5 text-fg-brand" aria-hidden="true" />}
            </span>
            <span className="mt-0.5 block text-xs text-fg-muted">{t.summary}</span>
            <span className="mt-1 block truncate font-mono text-xs text-fg-subtle">{t.source_vm}</span>
          </button>
        );
      })}
    </div>
  );
}
