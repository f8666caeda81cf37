"use client";

import { ChevronRight } from "lucide-react";
import Link from "next/link";
import { useId, type CSSProperties, type ReactNode } from "react";
import { FavoriteStar } from "@/components/ui/favorite-star";
import { cn } from "@/lib/cn";
import { shown } from "@/lib/fields";
import { useLogApplianceWatch } from "@/lib/swr/use-log-appliance-watch";
import type { VmRecord } from "@/lib/vm";
import { isInfrastructureVm, isLogApplianceName, vmCardTint, vmDisplayName, vmHref } from "@/lib/vm-rules";
import { AutostartChips } from "./autostart-chips";
import { CloudChip } from "./cloud-chip";
import { CrashRestartBanner } from "./crash-restart-banner";
import { FitBadge } from "./fit-badge";
import { MetricBars } from "./metric-bars";
import { OsLabel } from "./os-label";
import { RebootedBadge } from "./rebooted-badge";
import { SecurityCapsChips } from "./security-caps-chips";
import { StateBadge } from "./state-badge";
import { VmBadge } from "./vm-badge";
import { VmQuickActions } from "./vm-quick-actions";

function Chip({ className, title, children }: { className: string; title?: string; children: ReactNode }) {
  return (
    <span title={title} className={cn("inline-flex items-center whitespace-nowrap rounded-full px-2 py-0.5 text-[10px] font-medium ring-1 ring-inset", className)}>
      {children}
    </span>
  );
}

function DiskChip({ vm }: { vm: VmRecord }) {
  const d = vm.disk_free;
  if (!d || d.level === "ok") return null;
  const crit = d.level === "crit";
  return (
    <Chip
      title={`${shown(d.free_pct)}% free on ${shown(d.mount)} (${shown(d.total_gb)} G total)`}
      className={
        crit
          ? "bg-[rgba(220,38,38,0.15)] text-[rgb(185,28,28)] ring-[rgba(220,38,38,0.45)] dark:text-[rgb(248,113,113)]"
          : "bg-[rgba(217,119,6,0.15)] text-[rgb(134,62,7)] ring-[rgba(217,119,6,0.45)] dark:text-[rgb(251,191,36)]"
      }
    >
      disk {shown(d.free_pct)}% free
    </Chip>
  );
}

function KindChips({ vm }: { vm: VmRecord }) {
  if (vm.is_template) {
    return <Chip className="bg-brand-soft text-fg-brand ring-ring-brand-soft">template</Chip>;
  }
  return (
    <>
      {vm.category === "application" && (
        <Chip className="bg-[rgba(30,64,175,0.15)] text-[rgb(30,64,175)] ring-[rgba(30,64,175,0.45)] dark:bg-[rgba(30,64,175,0.25)] dark:text-[rgb(147,197,253)]">
          application
        </Chip>
      )}
      {vm.category === "infrastructure" && (
        <Chip className="bg-[rgba(126,34,206,0.15)] text-[rgb(126,34,206)] ring-[rgba(126,34,206,0.45)] dark:bg-[rgba(168,85,247,0.25)] dark:text-[rgb(216,180,254)]">
          infrastructure
        </Chip>
      )}
      {isLogApplianceName(vm.name) && (
        <Chip className="bg-[rgba(13,148,136,0.18)] text-[rgb(13,148,136)] ring-[rgba(13,148,136,0.50)] dark:bg-[rgba(20,184,166,0.22)] dark:text-[rgb(94,234,212)]">
          observability
        </Chip>
      )}
    </>
  );
}

function OwnershipChip({ vm }: { vm: VmRecord }) {
  const o = vm.ownership ?? {};
  return (
    <Chip title={`${o.merge_rule ?? ""} ${o.smoke_rule ?? ""}`} className="bg-[rgba(15,23,42,0.06)] text-fg-muted ring-line">
      prod {o.prod_label ?? ""} · stg {o.staging_label ?? ""}
    </Chip>
  );
}

export function VmCard({ vm, onChange }: { vm: VmRecord; onChange?: () => void }) {
  const { telemetry, alarm } = useLogApplianceWatch(vm.name);
  const tint = vmCardTint(vm, alarm);
  const style = {
    "--tint-bg": tint.background,
    "--tint-bg-dark": tint.backgroundDark,
    "--tint-border": tint.border,
    "--tint-border-hover": tint.hoverBorder,
  } as CSSProperties;
  const ramGiB = vm.max_mem_mb && vm.max_mem_mb > 0 ? `${Math.round(vm.max_mem_mb / 1024)} GiB` : "-";
  const nameId = useId();

  return (
    <article
      data-vm={vm.name}
      style={style}
      className={cn(
        "vm-tint group @container flex flex-col overflow-hidden rounded-xl transition-shadow hover:shadow-md",
        tint.inverted && "vm-tint-inverted",
      )}
    >
      {/* The star sits beside the link, not in it: a link is named by the VM alone, and holds no button. */}
      <div className="relative flex flex-1">
        <Link href={vmHref(vm)} aria-labelledby={nameId} className="flex min-w-0 flex-1 gap-3 p-4">
          <div className="min-w-0 flex-1">
            <div className="flex flex-wrap items-center gap-1.5">
              <VmBadge vm={vm} size={18} />
              <h3
                id={nameId}
                title={vm.name}
                className={cn("min-w-0 truncate text-sm text-foreground", isInfrastructureVm(vm) ? "font-bold" : "font-semibold")}
              >
                {vmDisplayName(vm)}
              </h3>
              <StateBadge state={vm.state} />
              <RebootedBadge lastRebootAt={vm.last_reboot_at ?? null} />
              <AutostartChips vm={vm} />
              <SecurityCapsChips vm={vm} />
              <CloudChip vm={vm} />
              <DiskChip vm={vm} />
              <KindChips vm={vm} />
              {telemetry && telemetry.status !== "green" && (
                <Chip className="bg-[rgba(239,68,68,0.2)] text-[rgb(252,165,165)] ring-[rgba(239,68,68,0.6)]">
                  {telemetry.status === "red" ? "⚠ degraded" : "⚠ check"}
                </Chip>
              )}
              {!vm.is_template && vm.category === "appliance" && (
                <Chip className="bg-surface-mute text-fg-muted ring-line">appliance</Chip>
              )}
              <OwnershipChip vm={vm} />
              {!vm.is_template && (
                <span className="ml-auto">
                  <FitBadge vm={vm.name} />
                </span>
              )}
            </div>
            {vm.uri?.includes("session") && (
              <div className="mt-1 text-right text-[10px] font-medium uppercase tracking-wide text-fg-muted">session</div>
            )}
            {vm.description && (
              <p title={vm.description} className="mt-1 line-clamp-2 text-xs text-fg-muted">
                {vm.description}
              </p>
            )}
          </div>
          <div className="flex shrink-0 flex-col items-end gap-2">
            <div className="flex items-center gap-1.5">
              <OsLabel vm={vm} />
              <span aria-hidden="true" className="h-5 w-5" />
            </div>
            <ChevronRight aria-hidden="true" className="h-4 w-4 text-fg-faint group-hover:text-fg-muted" />
          </div>
        </Link>
        <FavoriteStar id={`vm:${vm.name}`} className="absolute right-4 top-4" />
      </div>
      <CrashRestartBanner vm={vm} onChange={onChange} />
      <div className="border-t border-line bg-surface px-4 py-3">
        <MetricBars metrics={vm.metrics} layout="row" />
      </div>
      <div className="flex items-center gap-3 border-t border-line bg-surface px-4 py-2">
        <dl className="grid flex-1 grid-cols-3 gap-3">
          <div>
            <dt className="text-[10px] uppercase text-fg-subtle">vCPU</dt>
            <dd className="text-sm text-fg-default">{vm.vcpus ?? "-"}</dd>
          </div>
          <div>
            <dt className="text-[10px] uppercase text-fg-subtle">RAM</dt>
            <dd className="text-sm text-fg-default">{ramGiB}</dd>
          </div>
          <div>
            <dt className="text-[10px] uppercase text-fg-subtle">IP</dt>
            <dd className="whitespace-nowrap font-mono text-xs text-fg-default">{vm.ip || "—"}</dd>
          </div>
        </dl>
        <div className="hidden @[40rem]:block">
          <VmQuickActions vm={vm} onChange={onChange} />
        </div>
      </div>
    </article>
  );
}
