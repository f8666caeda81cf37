"use client";

import { cn } from "@/lib/cn";
import { useFit } from "@/lib/swr/use-fit";
import { fitDot, fitText, fitTooltip } from "@/lib/vm-widgets";

const dotClass = { red: "bg-red-500", amber: "bg-amber-500", emerald: "bg-emerald-500", zinc: "bg-zinc-400" } as const;

export function FitBadge({ vm }: { vm: string }) {
  const data = useFit(vm);
  if (!data) return null;
  return (
    <span
      title={fitTooltip(data)}
      className="inline-flex cursor-help items-center gap-1 whitespace-nowrap rounded-full border border-line bg-surface px-2 py-0.5 text-[10px] font-medium text-fg-muted"
    >
      <span aria-hidden="true" data-dot={fitDot(data.verdict)} className={cn("h-1.5 w-1.5 rounded-full", dotClass[fitDot(data.verdict)])} />
      {fitText(data)}
    </span>
  );
}
