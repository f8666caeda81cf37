import { cn } from "@/lib/cn";

/**
 * A row of choices of which one is active. A value that is none of them
 * (from the stored preferences) is kept by the form, with nothing lit.
 */
export function SegmentedChoice({
  label,
  choices,
  value,
  suffix = "",
  onChange,
}: {
  label: string;
  choices: readonly number[];
  value: number;
  suffix?: string;
  onChange: (value: number) => void;
}) {
  return (
    <div role="group" aria-label={label} className="inline-flex max-w-full flex-wrap gap-0.5 rounded-lg border border-line bg-surface p-0.5">
      {choices.map((c) => (
        <button
          key={c}
          type="button"
          aria-pressed={c === value}
          onClick={() => onChange(c)}
          className={cn(
            "h-8 rounded-md px-2 text-sm sm:px-2.5 font-medium transition-colors focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-brand-500",
            c === value ? "bg-surface-mute text-fg-strong" : "text-fg-muted hover:text-foreground",
          )}
        >
          {c}
          {suffix}
        </button>
      ))}
    </div>
  );
}
