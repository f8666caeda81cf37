import { ArrowLeft } from "lucide-react";
import Link from "next/link";

/** The page without a VM to show: why, and the way back. */
export function MissingVm({ message }: { message: string }) {
  return (
    <section role="alert" className="rounded-xl border border-line bg-surface p-6">
      <p className="text-sm text-fg-default select-text">{message}</p>
      <Link
        href="/"
        className="mt-3 inline-flex items-center gap-1.5 text-sm font-medium text-fg-brand hover:underline focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
      >
        <ArrowLeft className="h-4 w-4" aria-hidden="true" />
        Back to all VMs
      </Link>
    </section>
  );
}
