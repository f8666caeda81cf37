import { renderToStaticMarkup } from "react-dom/server";
import { SWRConfig } from "swr";
import { VmCard } from "@/components/vm/vm-card";
import type { VmRecord } from "@/lib/vm";

// No page of the console lists VM cards yet, so the browser suites render the
// real card to markup here and place it into a served page, where the
// console's own style sheet lays it out.

const base = { ownership: { prod_label: "main", staging_label: "next" }, metrics: { cpu_pct: 30, mem_pct: 65, disk_pct: 90 }, vcpus: 2, max_mem_mb: 4096, ip: "10.0.0.7" };

/** One card for each look whose colours differ. */
export const galleryVms: VmRecord[] = [
  { ...base, name: "db-crashed", state: "crashed", category: "application", os_id: "ubuntu-24.04", autostart: true, restart_on_crash: true },
  { ...base, name: "erp-blocked", state: "blocked", category: "infrastructure", os_id: "fedora42" },
  { ...base, name: "media-disk", state: "running", category: "appliance", disk_free: { level: "crit", free_pct: 3, mount: "/", total_gb: 40 }, security_caps: { cyber_api_locked: true, bgp_restricted: true } },
  { ...base, name: "VELLMOOR-LOGS-001", state: "running", category: "infrastructure" },
  { ...base, name: "edge-aws", state: "running", provider: "aws", region: "eu-central-1" },
  { ...base, name: "edge-do", state: "shut-off", provider: "digitalocean", region: "fra1" },
  { ...base, name: "batch-etl", state: "paused", category: "application", disk_free: { level: "warn", free_pct: 12, mount: "/data", total_gb: 200 }, uri: "qemu:///session" },
  { ...base, name: "VELLMOOR-CYBER-001", state: "running", category: "infrastructure", last_reboot_at: Math.floor(Date.now() / 1000) - 30 },
  { ...base, name: "tpl-ubuntu", state: "shut-off", is_template: true },
  { ...base, name: "tpl-crashed", state: "crashed", is_template: true, disk_free: { level: "crit", free_pct: 2, mount: "/", total_gb: 20 } },
];

/** The gallery's markup: the cards in the dashboard's grid, with the log appliance's telemetry warning. */
export function vmCardGallery(): string {
  return renderToStaticMarkup(
    <SWRConfig value={{ fallback: { "/api/telemetry/health": { status: "yellow" } } }}>
      <div data-gallery="" className="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-3">
        {galleryVms.map((vm) => (
          <VmCard key={vm.name} vm={vm} />
        ))}
      </div>
    </SWRConfig>,
  );
}
