import { ArrowLeft } from "lucide-react";
import Link from "next/link";
import type { ReactNode } from "react";
import { Card } from "@/components/ui/card";
import { HostCapacity } from "@/components/vm/host-capacity";

/** What "/new" and "/import" share: the way back, the heading, the host's capacity and the form's card. */
export function CreatePageFrame({ heading, intro, children }: { heading: string; intro: ReactNode; children: ReactNode }) {
  return (
    <div className="mx-auto max-w-5xl space-y-6">
      <div>
        <Link
          href="/"
          className="inline-flex items-center gap-1 rounded text-sm text-fg-muted hover:text-foreground focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
        >
          <ArrowLeft className="h-4 w-4" aria-hidden="true" /> All VMs
        </Link>
        <h1 className="mt-3 text-h1 font-semibold text-fg-strong">{heading}</h1>
        <p className="mt-1 text-sm text-fg-muted">{intro}</p>
      </div>
      <section aria-labelledby="host-capacity-heading" className="space-y-3">
        <h2 id="host-capacity-heading" className="text-h2 font-semibold text-fg-strong">
          Host capacity
        </h2>
        <HostCapacity />
      </section>
      <Card title="Configure">{children}</Card>
    </div>
  );
}
