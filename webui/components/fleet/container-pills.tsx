import { cn } from "@/lib/cn";
import { isContainerUp, type Container } from "@/lib/fleet-answers";

const pill = "inline-flex items-center whitespace-nowrap rounded-full px-2 py-0.5 text-[10px] font-medium ring-1 ring-inset";

export function ContainerStatePill({ c }: { c: Container }) {
  return (
    <span
      className={cn(
        pill,
        isContainerUp(c)
          ? "bg-[rgba(34,197,94,0.18)] text-[rgb(20,83,45)] ring-[rgba(34,197,94,0.45)] dark:text-[rgb(74,222,128)]"
          : "bg-surface-mute text-fg-default ring-line",
      )}
    >
      {c.state ?? "—"}
    </span>
  );
}

export function RuntimePill({ runtime }: { runtime?: string }) {
  if (!runtime) return null;
  return (
    <span className={cn(pill, "bg-[rgba(30,64,175,0.18)] uppercase text-[rgb(30,64,175)] ring-[rgba(30,64,175,0.45)] dark:text-[rgb(147,197,253)]")}>
      {runtime}
    </span>
  );
}
