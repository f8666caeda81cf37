// Reads the host's VM records, host summary and fit verdicts field by field
// (see lib/fields.ts): a record keeps only the fields of the expected type.
import { bool, defined, fieldsOf, isFields, num, numOrNull, records, str, strOrNull, type Fields } from "./fields";
import type { MetricSample } from "./vm-history";
import type { AgentStatus, FitVerdict, HostSummary, SidecarStatus, Snapshot, VmRecord, VmState } from "./vm";

const sub = <T>(v: unknown, read: (f: Fields) => T): T | undefined => (isFields(v) ? read(v) : undefined);
const subOrNull = <T>(v: unknown, read: (f: Fields) => T): T | null | undefined => (v === null ? null : sub(v, read));

/** One VM record; none without a name, since the name is its identity in every path. */
export function readVm(raw: unknown): VmRecord | undefined {
  const f = fieldsOf(raw);
  const name = str(f.name);
  if (name === undefined || name === "") return undefined;
  return defined({
    name,
    uuid: str(f.uuid),
    title: str(f.title),
    description: str(f.description),
    // Any other word is shown as it is, in the neutral style.
    state: str(f.state) as VmState | undefined,
    is_template: bool(f.is_template),
    category: str(f.category),
    kind: str(f.kind),
    vcpus: num(f.vcpus),
    max_mem_mb: num(f.max_mem_mb),
    ip: strOrNull(f.ip),
    uri: str(f.uri),
    autostart: bool(f.autostart),
    restart_on_crash: bool(f.restart_on_crash),
    last_reboot_at: numOrNull(f.last_reboot_at),
    last_crash_restart_at: numOrNull(f.last_crash_restart_at),
    metrics: subOrNull(f.metrics, (m) =>
      defined({ cpu_pct: numOrNull(m.cpu_pct), mem_pct: numOrNull(m.mem_pct), disk_pct: numOrNull(m.disk_pct) }),
    ),
    disk_free: subOrNull(f.disk_free, (d) => {
      const level = str(d.level);
      return level === undefined
        ? null
        : defined({ level, free_pct: num(d.free_pct), mount: str(d.mount), total_gb: num(d.total_gb) });
    }),
    ownership: defined({
      prod_label: str(fieldsOf(f.ownership).prod_label),
      staging_label: str(fieldsOf(f.ownership).staging_label),
      merge_rule: str(fieldsOf(f.ownership).merge_rule),
      smoke_rule: str(fieldsOf(f.ownership).smoke_rule),
    }),
    security_caps: sub(f.security_caps, (c) =>
      defined({ cyber_api_locked: bool(c.cyber_api_locked), bgp_restricted: bool(c.bgp_restricted) }),
    ),
    os_id: str(f.os_id),
    os_version: str(f.os_version),
    provider: str(f.provider),
    provider_account: str(f.provider_account),
    region: str(f.region),
    cloud_size: str(f.cloud_size),
    cloud_url: str(f.cloud_url),
    cold_storage: bool(f.cold_storage),
    cold_storage_meta: sub(f.cold_storage_meta, (m) =>
      defined({ reason: str(m.reason), archived: str(m.archived), dataUsedGB: num(m.dataUsedGB), reviveCmd: str(m.reviveCmd) }),
    ),
    deploys: sub(f.deploys, (d) => defined({ id: str(d.id), repo: str(d.repo) })),
  });
}

/** The fleet: the readable records of the list; anything but a list is an empty fleet. */
export function readVmList(raw: unknown): VmRecord[] {
  if (!Array.isArray(raw)) return [];
  return raw.map(readVm).filter((vm): vm is VmRecord => vm !== undefined);
}

export function readHostSummary(raw: unknown): HostSummary {
  const f = fieldsOf(raw);
  const cpu = fieldsOf(f.cpu);
  const memory = fieldsOf(f.memory);
  const vms = fieldsOf(f.vms);
  return {
    cpu: defined({ cores: num(cpu.cores), load1: num(cpu.load1), load_ratio: num(cpu.load_ratio) }),
    memory: defined({ total_mb: num(memory.total_mb), used_mb: num(memory.used_mb), available_mb: num(memory.available_mb) }),
    vms: defined({ running: num(vms.running), vcpus_allocated: num(vms.vcpus_allocated), ram_allocated_mb: num(vms.ram_allocated_mb) }),
    disk: sub(f.disk, (d) => defined({ free_gb: num(d.free_gb), total_gb: num(d.total_gb), path: str(d.path) })) ?? null,
  };
}

/** A fit verdict; none without the verdict word and the days of data it is shown with. */
export function readFit(raw: unknown): FitVerdict | undefined {
  const f = fieldsOf(raw);
  const verdict = str(f.verdict);
  const days = num(f.days_of_data);
  if (verdict === undefined || days === undefined) return undefined;
  return defined({
    verdict,
    days_of_data: days,
    min_days_required: num(f.min_days_required),
    cpu_p50: numOrNull(f.cpu_p50),
    cpu_p95: numOrNull(f.cpu_p95),
    mem_p50: numOrNull(f.mem_p50),
    mem_p95: numOrNull(f.mem_p95),
    samples_running: num(f.samples_running),
  });
}

/**
 * A metrics answer's samples, oldest first. A sample without its time is
 * dropped; a usage figure that is not a number is a gap in the line.
 */
export function readMetricSamples(raw: unknown): MetricSample[] {
  const samples =
    records(fieldsOf(raw).samples, (s) => {
      const t = num(s.t);
      if (t === undefined) return undefined;
      return defined({
        t,
        cpu: num(s.cpu) ?? null,
        mem: num(s.mem) ?? null,
        disk: num(s.disk) ?? null,
        state: str(s.state),
      });
    }) ?? [];
  // The bands are worked out in time order, whatever order the host sent.
  return samples.sort((a, b) => a.t - b.t);
}

/** The snapshot list; entries without a name are dropped, anything but a list is none. */
export function readSnapshots(raw: unknown): Snapshot[] {
  return (
    records(raw, (s) => {
      const name = str(s.name);
      if (name === undefined || name === "") return undefined;
      return defined({ name, description: str(s.description), created: num(s.created), is_current: bool(s.is_current) });
    }) ?? []
  );
}

/** The host agent's status; none without the status word. */
export function readAgentStatus(raw: unknown): AgentStatus | undefined {
  const f = fieldsOf(raw);
  const status = str(f.status);
  if (status === undefined) return undefined;
  return defined({ status, installed_version: strOrNull(f.installed_version), current_version: strOrNull(f.current_version) });
}

/** The sidecar's report; anything that does not say `available: true` reads as unavailable. */
export function readSidecarStatus(raw: unknown): SidecarStatus {
  const f = fieldsOf(raw);
  return defined({
    available: bool(f.available) ?? false,
    reason: str(f.reason),
    ts: num(f.ts),
    users_count: num(f.users_count),
    nodes_count: num(f.nodes_count),
    default_user_namespace: str(f.default_user_namespace),
    headscale_url: str(f.headscale_url),
  });
}
