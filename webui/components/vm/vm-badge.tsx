import { ExtensionBadge } from "@/components/frame/extension-badge";
import { ReplayBadge } from "@/components/frame/replay-badge";
import type { VmRecord } from "@/lib/vm";
import { cloudProviderOf, extensionForVmName, isReplayName } from "@/lib/vm-rules";
import { ProviderBadge } from "./provider-badge";

export function VmBadge({ vm, size, className }: { vm: VmRecord; size?: number; className?: string }) {
  const provider = cloudProviderOf(vm);
  if (provider) return <ProviderBadge provider={provider.key} size={size} className={className} />;
  if (isReplayName(vm.name)) return <ReplayBadge size={size} className={className} />;
  const ext = extensionForVmName(vm.name);
  if (ext) return <ExtensionBadge ext={ext} size={size} className={className} />;
  return null;
}
