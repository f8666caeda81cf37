import { TemplateList } from "@/components/create/template-list";

const code = "rounded bg-surface-mute px-1 py-0.5 font-mono text-xs text-fg-default";

export default function TemplatesPage() {
  return (
    <div className="space-y-6">
      <div>
        <h1 className="text-h1 font-semibold text-fg-strong">Templates</h1>
        <p className="mt-1 text-sm text-fg-muted">
          VMs you clone from when creating new appliances. Templates either live in <code className={code}>qemu:///session</code> or have{" "}
          <code className={code}>[template]</code> in their libvirt title.
        </p>
      </div>
      <TemplateList />
    </div>
  );
}
