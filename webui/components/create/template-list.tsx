"use client";

import Link from "next/link";
import { useCallback, useMemo } from "react";
import { CardGridSkeleton } from "@/components/ui/skeleton";
import { VmCard } from "@/components/vm/vm-card";
import { useVms } from "@/lib/swr/use-vms";

const code = "rounded bg-surface-mute px-1 py-0.5 font-mono text-xs text-fg-default";
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

// Sorted by the libvirt name, not the display name: a template's name is what a clone asks for.
let collator: Intl.Collator | undefined;
const byName = (a: { name: string }, b: { name: string }) => (collator ??= new Intl.Collator()).compare(a.name, b.name);

/** The fleet's templates, refreshed every 10 s. */
export function TemplateList() {
  const { data, error, mutate } = useVms(10_000);
  const templates = useMemo(() => data?.filter((vm) => vm.is_template === true).sort(byName), [data]);
  const onChange = useCallback(() => void mutate(), [mutate]);

  if (!templates) {
    if (error !== undefined) {
      return (
        <div role="alert" className="rounded-lg border border-line bg-surface p-4 text-sm text-fg-error">
          Could not load templates: {messageOf(error)}
        </div>
      );
    }
    return <CardGridSkeleton count={3} />;
  }
  if (templates.length === 0) {
    return (
      <div className="rounded-lg border border-dashed border-line p-6 text-sm text-fg-muted">
        No templates yet. Build a base install with vellmoor, or{" "}
        <Link href="/import" className="font-medium text-fg-brand underline-offset-2 hover:underline">
          import
        </Link>{" "}
        an existing image and prefix its title with <code className={code}>[template]</code>.
      </div>
    );
  }
  return (
    <div className="grid grid-cols-1 gap-3 sm:grid-cols-2 lg:grid-cols-3">
      {templates.map((vm) => (
        <VmCard key={`${vm.name}\u0000${vm.uuid ?? ""}`} vm={vm} onChange={onChange} />
      ))}
    </div>
  );
}
