// Reads each health endpoint's JSON into its answer type, keeping only the
// fields that have the expected type (see lib/fields.ts).
import {
  bool,
  defined,
  fieldsOf,
  isFields,
  num,
  numOrNull,
  records,
  str,
  strOrNull,
  strings,
  type Fields,
} from "./fields";
import type {
  CloudsAnswer,
  CyberAnswer,
  DerpAnswer,
  DerpRegion,
  DnsAnswer,
  DotAnswer,
  HostLoadAnswer,
  MeshAnswer,
  MeshEndpoint,
  ModelsAnswer,
  PowerAnswer,
  TelemetryAnswer,
} from "./health";

export function readDns(raw: unknown): DnsAnswer {
  const f = fieldsOf(raw);
  return defined({
    state: str(f.state),
    probes: records(f.probes, (p) =>
      defined({ name: str(p.name) ?? "", ok: bool(p.ok), addr: strOrNull(p.addr), resolver: strOrNull(p.resolver) }),
    ),
    setup_hint: str(f.setup_hint),
  });
}

export function readCyber(raw: unknown): CyberAnswer {
  const f = fieldsOf(raw);
  return defined({
    status: str(f.status),
    paused: bool(f.paused),
    reason: strOrNull(f.reason),
    name: str(f.name),
    version: str(f.version),
    log_plane: str(f.log_plane),
  });
}

function readMeshEndpoint(v: unknown): MeshEndpoint | undefined {
  if (!isFields(v)) return undefined;
  return defined({ ok: bool(v.ok), code: numOrNull(v.code), err: strOrNull(v.err), ip: strOrNull(v.ip) });
}

export function readMesh(raw: unknown): MeshAnswer {
  const f = fieldsOf(raw);
  return defined({
    available: bool(f.available),
    state: str(f.state),
    ambrel: readMeshEndpoint(f.ambrel),
    lighthouse: readMeshEndpoint(f.lighthouse),
    admin_url: strOrNull(f.admin_url),
    api_url: strOrNull(f.api_url),
  });
}

export function readClouds(raw: unknown): CloudsAnswer {
  const f = fieldsOf(raw);
  return defined({
    status: str(f.status),
    available: bool(f.available),
    instances: num(f.instances),
    running: num(f.running),
    unreachable: strings(f.unreachable),
  });
}

export function readDerp(raw: unknown): DerpAnswer {
  const f = fieldsOf(raw);
  let regions: Record<string, DerpRegion> | undefined;
  if (isFields(f.regions)) {
    regions = {};
    for (const [name, r] of Object.entries(f.regions)) {
      if (!isFields(r)) continue;
      regions[name] = defined({ status: str(r.status), latency_ms: numOrNull(r.latency_ms), https_up: bool(r.https_up) });
    }
  }
  return defined({ dot: str(f.dot), overall: str(f.overall), regions, degraded: strings(f.degraded) });
}

export function readHostLoad(raw: unknown): HostLoadAnswer {
  const f = fieldsOf(raw);
  return defined({
    cpu_pct: num(f.cpu_pct),
    mem_pct: num(f.mem_pct),
    load_avg_1m: num(f.load_avg_1m),
    cores: num(f.cores),
    running_vms: num(f.running_vms),
    duplicate_vms: strings(f.duplicate_vms),
  });
}

const maybe = <T>(v: unknown, read: (f: Fields) => T): T | null | undefined =>
  v === null ? null : isFields(v) ? read(v) : undefined;

export function readPower(raw: unknown): PowerAnswer {
  const f = fieldsOf(raw);
  return defined({
    dot: str(f.dot),
    status: str(f.status),
    ac_online: bool(f.ac_online),
    expected_plugged: bool(f.expected_plugged),
    host: str(f.host),
    upower: maybe(f.upower, (u) => defined({ available: bool(u.available) })),
    battery: maybe(f.battery, (b) =>
      defined({
        capacity_pct: numOrNull(b.capacity_pct),
        status: strOrNull(b.status),
        power_now_w: numOrNull(b.power_now_w),
        energy_now_wh: numOrNull(b.energy_now_wh),
        energy_full_wh: numOrNull(b.energy_full_wh),
        temperature_c: numOrNull(b.temperature_c),
        cycle_count: numOrNull(b.cycle_count),
      }),
    ),
    tuned: maybe(f.tuned, (t) => defined({ active_profile: strOrNull(t.active_profile) })),
    policy: maybe(f.policy, (p) =>
      defined({ desired_profile: strOrNull(p.desired_profile), apply_enabled: bool(p.apply_enabled), reason: strOrNull(p.reason) }),
    ),
    tracking: maybe(f.tracking, (t) =>
      defined({
        current_session: maybe(t.current_session, (s) =>
          defined({ status: strOrNull(s.status), elapsed_s: numOrNull(s.elapsed_s), pct_delta: numOrNull(s.pct_delta) }),
        ),
      }),
    ),
    alerts: records(f.alerts, (a) => {
      const message = str(a.message);
      return message === undefined ? undefined : defined({ id: str(a.id) ?? message, severity: str(a.severity), message });
    }),
  });
}

export function readTelemetry(raw: unknown): TelemetryAnswer {
  const f = fieldsOf(raw);
  return defined({
    status: str(f.status),
    victorialogs_up: bool(f.victorialogs_up),
    disk_alarm: bool(f.disk_alarm),
    disk_free_pct: numOrNull(f.disk_free_pct),
    endpoints_expected: num(f.endpoints_expected),
    // Some hosts send the count instead of the list.
    endpoints_streaming: strings(f.endpoints_streaming) ?? num(f.endpoints_streaming),
    endpoints_offline: strings(f.endpoints_offline),
  });
}

export function readModels(raw: unknown): ModelsAnswer {
  const f = fieldsOf(raw);
  return defined({
    status: str(f.status),
    title: str(f.title),
    state: str(f.state),
    real_vm: bool(f.real_vm),
    ip: strOrNull(f.ip),
    vm_name: str(f.vm_name),
    uri: str(f.uri),
    runtime_up: bool(f.runtime_up),
    runtime_url: strOrNull(f.runtime_url),
    install_location: strOrNull(f.install_location),
    disk_free_pct: numOrNull(f.disk_free_pct),
    ram_mb: num(f.ram_mb),
    vcpus: num(f.vcpus),
    vantrel_connection: strOrNull(f.vantrel_connection),
  });
}

export function readDotAnswer(raw: unknown): DotAnswer {
  return defined({ dot: str(fieldsOf(raw).dot) });
}
