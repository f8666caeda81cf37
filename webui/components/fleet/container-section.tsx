"use client";

import { memo } from "react";
import { useContainers } from "@/lib/swr/use-containers";
import type { VmRecord } from "@/lib/vm";
import { ContainerCard } from "./container-card";
import { Divider } from "./divider";

function HostContainers({ host }: { host: string }) {
  const { data } = useContainers(host);
  if (!data || data.count === 0) return null;
  return (
    <>
      {data.containers.map((c) => (
        <ContainerCard key={c.name} host={host} c={c} />
      ))}
    </>
  );
}

/** The containers of every running application, under a "containers" divider. */
export const ContainerSection = memo(function ContainerSection({ hosts }: { hosts: readonly VmRecord[] }) {
  return (
    <section aria-label="Containers" className="space-y-2">
      <Divider label="containers" />
      <div className="grid grid-cols-1 gap-2 sm:grid-cols-2 lg:grid-cols-3">
        {hosts.map((vm) => (
          <HostContainers key={vm.name} host={vm.name} />
        ))}
      </div>
    </section>
  );
});
