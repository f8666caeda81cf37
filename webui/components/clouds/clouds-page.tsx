"use client";

import { useMemo } from "react";
import { cloudInstances, runningCount } from "@/lib/cloud-rules";
import { CLOUD_ACCOUNTS_KEY, useCloudAccounts } from "@/lib/swr/use-cloud-accounts";
import { CLOUD_CYBER_KEY, useCloudCyber } from "@/lib/swr/use-cloud-cyber";
import { useVms, VMS_KEY } from "@/lib/swr/use-vms";
import { AccountsSection } from "./accounts-section";
import { CloudsBanner } from "./clouds-banner";
import { CyberAssetsSection } from "./cyber-assets-section";
import { InstancesSection } from "./instances-section";

// Adding or removing an account changes all three, wherever they are shown.
const CHANGED_BY_ACCOUNTS = [CLOUD_ACCOUNTS_KEY, CLOUD_CYBER_KEY, VMS_KEY] as const;

export function CloudsPage() {
  const vms = useVms(5_000);
  const accounts = useCloudAccounts();
  const cyber = useCloudCyber();
  // A list that never came shows the empty state, not a skeleton for ever.
  const instances = useMemo(() => (vms.data ? cloudInstances(vms.data) : vms.error ? [] : undefined), [vms.data, vms.error]);

  return (
    <div className="space-y-8">
      <CloudsBanner
        instances={instances?.length ?? 0}
        running={instances ? runningCount(instances) : 0}
        providers={accounts.data?.providers ?? 0}
      />
      <AccountsSection accounts={accounts.data?.accounts} revalidate={CHANGED_BY_ACCOUNTS} />
      <CyberAssetsSection assets={cyber.data} />
      <InstancesSection instances={instances} />
    </div>
  );
}
