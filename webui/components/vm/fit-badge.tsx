"use client";

import useSWR from "swr";
import { checkedJsonFetcher } from "@/lib/api";
import { cn } from "@/lib/cn";
import type { FitVerdict } from "@/lib/vm";
import { fitDot, fitText, fitTooltip } from "@/lib/vm-widgets";

const fetchFit = checkedJsonFetcher((status) => `fit ${status}`);

const dotClass = { red: "bg-red-500", amber: "bg-amber-500", emerald: "bg-emerald-500", zinc: "bg-zinc-400" } as const;

export function FitBadge({ vm }: { vm: string }) {
  const { data } = useSWR<FitVerdict>(`/api/vms/${encodeURIComponent(vm)}/fit`, fetchFit<FitVerdict>, {
    refreshInterval: 3_600_000,
    revalidateOnFocus: false,
    keepPreviousData: true,
  });
  if (!data || typeof data.verdict !== "string" || typeof data.days_of_data !== "number") return null;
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
