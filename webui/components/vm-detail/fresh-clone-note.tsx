/** Shown right after a clone: first-boot configuration takes a little while. */
export function FreshCloneNote({ name }: { name: string }) {
  return (
    <p className="rounded-lg border border-brand-500/30 bg-brand-soft px-4 py-2.5 text-sm text-fg-default">
      <strong className="font-semibold text-fg-strong">{name}</strong> created. Cloud-init is applying hostname / user /
      password on first boot — give it ~30–90 s.
    </p>
  );
}
