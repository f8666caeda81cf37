import { cn } from "@/lib/cn";

/** A small upper-case word followed by a rule across the rest of the line. */
export function Divider({ label, className }: { label: string; className?: string }) {
  return (
    <div role="separator" aria-label={label} className={cn("flex items-center gap-2", className)}>
      <span className="text-[10px] font-medium uppercase tracking-wide text-fg-faint">{label}</span>
      <span aria-hidden="true" className="h-px flex-1 bg-line" />
    </div>
  );
}
