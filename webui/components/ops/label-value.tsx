/** A label and its monospace value on one row, the value wrapping when it must. */
export function LabelValue({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex items-baseline justify-between gap-3 py-1.5 text-sm">
      <dt className="shrink-0 text-fg-muted">{label}</dt>
      <dd className="min-w-0 break-all text-right font-mono text-xs text-fg-default select-text">{value}</dd>
    </div>
  );
}
