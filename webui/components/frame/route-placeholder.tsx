/** Stands in for a page whose screen is not built yet. */
export function RoutePlaceholder({ title }: { title: string }) {
  return (
    <section className="rounded-xl border border-line bg-surface p-6">
      <h1 className="text-h1 font-semibold text-fg-strong">{title}</h1>
      <p className="mt-2 text-sm text-fg-muted">This page is not available yet.</p>
    </section>
  );
}
