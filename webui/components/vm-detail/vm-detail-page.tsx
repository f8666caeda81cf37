"use client";

import { useSearchParams } from "next/navigation";
import { useRef } from "react";
import type { VmConsoleHandle } from "@/components/console/vm-console";
import { Card, CardGroup } from "@/components/ui/card";
import { Skeleton } from "@/components/ui/skeleton";
import { CrashRestartBanner } from "@/components/vm/crash-restart-banner";
import { cn } from "@/lib/cn";
import { useVm } from "@/lib/swr/use-vm";
import { cloudProviderOf } from "@/lib/vm-rules";
import { AgentBanner } from "./agent-banner";
import { BootPolicy } from "./boot-policy";
import { CloudInstanceCard } from "./cloud-instance-card";
import { ConsoleCard } from "./console-card";
import { DangerZone } from "./danger-zone";
import { FreshCloneNote } from "./fresh-clone-note";
import { MissingVm } from "./missing-vm";
import { ResourceHistory } from "./resource-history";
import { SidecarCard } from "./sidecar-card";
import { SnapshotsCard } from "./snapshots-card";
import { VmHeader } from "./vm-header";

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** "/vm?name=<vm>[&fresh=1]": one VM, operated and inspected. */
export function VmDetailPage() {
  const params = useSearchParams();
  const name = params.get("name") ?? "";
  if (!name) return <MissingVm message="No VM specified." />;
  // Another VM is another page: no form, range or console carries over.
  return <VmDetail key={name} name={name} fresh={params.get("fresh") === "1"} />;
}

function VmDetail({ name, fresh }: { name: string; fresh: boolean }) {
  const { data: vm, error, mutate } = useVm(name, 5_000);
  const consoleHandle = useRef<VmConsoleHandle>(null);

  if (error && !vm) return <MissingVm message={`Error: ${messageOf(error)}`} />;

  const provider = vm ? cloudProviderOf(vm) : null;
  const local = provider === null;
  const showPolicy = local && !vm?.is_template;

  return (
    <div className="mx-auto w-full max-w-7xl min-w-0 space-y-4">
      {fresh && <FreshCloneNote name={name} />}
      <VmHeader name={name} vm={vm} />
      {!vm ? (
        <DetailSkeleton />
      ) : (
        <>
          {vm.last_crash_restart_at != null && (
            <div className="overflow-hidden rounded-lg">
              <CrashRestartBanner vm={vm} onChange={() => void mutate()} />
            </div>
          )}
          {local && <AgentBanner vm={vm.name} console={consoleHandle} />}
          {local && vm.category === "infrastructure" && <SidecarCard />}
          {provider && <CloudInstanceCard vm={vm} provider={provider} />}
          <CardGroup stickyKey="vm-detail-cards">
            {/*
              The chart takes a row of its own and the snapshot list two
              columns: a quarter of the width is too narrow to read either.
            */}
            <div className="grid grid-cols-1 gap-4 min-[480px]:grid-cols-2 md:grid-cols-4">
              <Card
                title="Resource history"
                description="CPU, memory, disk over time."
                collapsible
                className="min-w-0 min-[480px]:col-span-2 md:col-span-4"
              >
                <ResourceHistory name={vm.name} />
              </Card>
              {local && (
                <Card
                  title="Snapshots"
                  description="Point-in-time disk + memory."
                  collapsible
                  className="min-w-0 min-[480px]:col-span-2"
                >
                  <SnapshotsCard vm={vm.name} />
                </Card>
              )}
              {showPolicy && (
                <Card title="Boot policy" description="Auto-start and crash-restart." collapsible className="min-w-0">
                  <BootPolicy vm={vm} />
                </Card>
              )}
              {local && (
                <Card
                  title="Danger zone"
                  description="Permanently delete this VM."
                  collapsible
                  className={cn("min-w-0", !showPolicy && "min-[480px]:col-span-2")}
                >
                  <DangerZone vm={vm} />
                </Card>
              )}
            </div>
          </CardGroup>
          <ConsoleCard vm={vm} handle={consoleHandle} />
        </>
      )}
    </div>
  );
}

function DetailSkeleton() {
  return (
    <div className="space-y-4" aria-hidden="true">
      <div className="grid grid-cols-1 gap-4 min-[480px]:grid-cols-2 md:grid-cols-4">
        {Array.from({ length: 4 }, (_, i) => (
          <Skeleton key={i} className="h-16 rounded-xl" />
        ))}
      </div>
      <Skeleton className="h-64 rounded-xl" />
    </div>
  );
}
