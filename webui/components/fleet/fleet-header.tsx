import { InstallButton } from "./install-button";
import { NewMenu } from "./new-menu";

export function FleetHeader() {
  return (
    <div className="flex items-start justify-between gap-3">
      <div className="min-w-0">
        <h1 className="text-h1 font-semibold text-fg-strong">VMs</h1>
        <p className="mt-0.5 hidden text-sm text-fg-muted sm:block">
          Appliances and templates managed by libvirt at{" "}
          <code className="rounded bg-surface-mute px-1 py-0.5 font-mono text-xs text-fg-default">qemu:///system</code>.
        </p>
      </div>
      <div className="flex shrink-0 items-center gap-2">
        <InstallButton />
        <NewMenu />
      </div>
    </div>
  );
}
