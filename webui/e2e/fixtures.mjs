// The host API's answers to the console's reads, healthy-looking, as the
// fixture server sends them; the malformed-answer suites start from them.
export function healthyAnswers(now) {
  const answers = {
    "/api/hostname": { hostname: "demo-host" },
    "/api/vms": [
      {
        name: "web1",
        title: "Web frontend",
        description: "Serves the shop.",
        state: "running",
        category: "application",
        vcpus: 2,
        max_mem_mb: 4096,
        ip: "10.0.0.11",
        uri: "qemu:///system",
        autostart: true,
        restart_on_crash: true,
        last_reboot_at: now - 30,
        last_crash_restart_at: now - 90,
        metrics: { cpu_pct: 12, mem_pct: 48, disk_pct: 61 },
        disk_free: { level: "warn", free_pct: 14, mount: "/", total_gb: 40 },
        ownership: { prod_label: "main", staging_label: "next", merge_rule: "squash", smoke_rule: "curl /" },
        security_caps: { cyber_api_locked: true, bgp_restricted: false },
        os_id: "ubuntu-24.04",
      },
      { name: "VELLMOOR-LOGS-1", state: "running", category: "infrastructure", vcpus: 2, max_mem_mb: 2048, ownership: {} },
    ],
    "/api/host": {
      cpu: { cores: 8, load1: 1.2, load_ratio: 0.15 },
      memory: { total_mb: 32768, used_mb: 12288, available_mb: 20480 },
      vms: { running: 2, vcpus_allocated: 4, ram_allocated_mb: 6144 },
      disk: { free_gb: 400, total_gb: 512, path: "/var/lib/libvirt/images" },
    },
    "/api/dns-check": {
      state: "ok",
      probes: [
        { name: "ambrel.mesh", ok: true, addr: "100.64.0.1", resolver: "100.100.100.100" },
        { name: "logs.mesh", ok: true, addr: "100.64.0.7", resolver: null },
      ],
    },
    "/api/cyber/health": { status: "ok", paused: false },
    "/api/tollhaven-connect-check": {
      available: true,
      state: "ok",
      ambrel: { ok: true, code: 200 },
      lighthouse: { ok: false, ip: "" },
      admin_url: null,
    },
    "/api/clouds/health": { status: "green", available: true, instances: 2, running: 1, unreachable: [] },
    "/api/derp/health": {
      dot: "green",
      overall: "healthy",
      regions: { fra: { status: "ok", latency_ms: 18.4 }, ams: { status: "ok", latency_ms: 24 } },
      degraded: [],
    },
    "/api/vms/web1/fit": {
      verdict: "over-provisioned",
      days_of_data: 3.25,
      min_days_required: 2,
      cpu_p50: 4,
      cpu_p95: 19,
      mem_p50: 31,
      mem_p95: null,
      samples_running: 9360,
    },
    "/api/vms/VELLMOOR-LOGS-1/fit": { verdict: "learning", days_of_data: 0.25, min_days_required: 2, samples_running: 720 },
    "/api/host/load": { cpu_pct: 23.4, mem_pct: 41.2, load_avg_1m: 1.2, cores: 8, running_vms: 2, duplicate_vms: [] },
    "/api/power/health": {
      dot: "green",
      ac_online: true,
      battery: {
        capacity_pct: 87,
        status: "Charging",
        power_now_w: 12.4,
        energy_now_wh: 48.1,
        energy_full_wh: 55.3,
        temperature_c: 31.5,
        cycle_count: 212,
      },
      tuned: { active_profile: "balanced" },
      policy: { desired_profile: "balanced", apply_enabled: false, reason: "On AC power." },
      tracking: { current_session: { status: "active", elapsed_s: 3599, pct_delta: 0 } },
      alerts: [{ id: "temp", message: "Battery warm." }],
    },
    "/api/telemetry/health": {
      status: "green",
      victorialogs_up: true,
      disk_alarm: false,
      disk_free_pct: 62,
      endpoints_expected: 3,
      endpoints_streaming: ["a", "b", "c"],
      endpoints_offline: [],
    },
    "/api/models/status": { status: "green", title: "Vellmoor Models", state: "running", real_vm: true, ip: "10.0.0.20" },
    "/api/security/health": { dot: "green" },
    "/api/alerts/health": { dot: "green" },
  };
  answers["/api/vms/web1"] = answers["/api/vms"][0];
  return answers;
}

/** The healthy answers to the Telemetry and Alerts pages' own reads, by request path. */
export function pageAnswers(now) {
  return {
    // One answer for every window: the fixture server keys by path alone.
    "/api/telemetry/series": {
      series: {
        telemetry: [[now - 7200, 120], [now - 3600, 140]],
        app_errors: [[now - 7200, 2], [now - 3600, 1]],
        sys_errors: [[now - 7200, 0], [now - 3600, 1]],
        network: [[now - 7200, 30], [now - 3600, 28]],
      },
    },
    "/api/alerts/catalog": {
      catalog: [{ id: "vm-crashed", category: "Fleet health", title: "VM crashed", desc: "A VM stopped.", default_ntfy_topic: "vellmoor-alerts-fleet" }],
      agent: "ok",
    },
    "/api/alerts/devices": {
      devices: [{ device_id: "phone", name: "Phone", platform: "ios", subscriptions: ["vm-crashed"], last_seen: now - 60 }],
      agent: "ok",
    },
  };
}

/**
 * The answers to the reads of the VM detail page for the infrastructure VM
 * "db1", keyed by request path with its query: the record, its history, its
 * snapshots, its host agent and the mesh sidecar.
 */
export function detailAnswers(now) {
  return {
    "/api/vms/db1": {
      name: "db1",
      title: "Database",
      description: "Primary.",
      state: "running",
      category: "infrastructure",
      vcpus: 4,
      max_mem_mb: 8192,
      ip: "10.0.0.12",
      autostart: true,
      restart_on_crash: false,
      last_reboot_at: null,
      last_crash_restart_at: now - 90,
      deploys: { id: "d-1", repo: "fennaworks/db" },
      ownership: {},
    },
    "/api/vms/db1/metrics?range=7d": {
      range: "7d",
      samples: [
        { t: now - 7200, cpu: 10, mem: 40, disk: 60, state: "running" },
        { t: now - 3600, cpu: null, mem: null, disk: null, state: "shut-off" },
        { t: now, cpu: 12.5, mem: 41, disk: 60, state: "running" },
      ],
    },
    "/api/vms/db1/snapshots": [{ name: "pre-upgrade", description: "before 17", created: now - 86400, is_current: true }],
    "/api/vms/db1/vellmoor": { status: "out_of_date", installed_version: "1.9.4", current_version: "2.3.0" },
    "/api/sidecar/status": {
      available: true,
      ts: now - 7,
      users_count: 4,
      nodes_count: 11,
      default_user_namespace: "fennaworks",
      headscale_url: "https://mesh.example",
    },
  };
}

/** A value of another JSON type than `v`, keeping objects and lists as such when `deep`. */
function otherType(v, deep) {
  if (Array.isArray(v)) return deep && v.length > 0 ? v.map((x) => otherType(x, deep)) : "list";
  if (v !== null && typeof v === "object") {
    return deep ? Object.fromEntries(Object.entries(v).map(([k, x]) => [k, otherType(x, deep)])) : 7;
  }
  if (typeof v === "number") return "7";
  if (typeof v === "string") return { text: v };
  if (typeof v === "boolean") return "yes";
  return [];
}

/**
 * Ways a host can answer a read wrongly, each as an HTTP status and body:
 * other JSON types, missing fields, fields of other types, and bodies that
 * are not JSON at all.
 */
export function malformedAnswers(healthy) {
  const json = (label, value, status = 200) => ({ label, status, body: JSON.stringify(value) });
  const variants = [
    json("null", null),
    json("a list", []),
    json("a text", "ok"),
    json("a number", 42),
    { label: "a body that is not JSON", status: 200, body: "<html>oops</html>" },
    { label: "an empty body", status: 200, body: "" },
    json("a 503 with a JSON body of another shape", { error: { code: 5 } }, 503),
  ];
  if (healthy !== null && typeof healthy === "object" && !Array.isArray(healthy)) {
    variants.push(json("no fields", {}));
    variants.push(json("every field null", Object.fromEntries(Object.keys(healthy).map((k) => [k, null]))));
    variants.push(json("every field of another type", Object.fromEntries(Object.entries(healthy).map(([k, v]) => [k, otherType(v, false)]))));
    variants.push(json("every nested value of another type", otherType(healthy, true)));
    for (const k of Object.keys(healthy)) {
      const rest = { ...healthy };
      delete rest[k];
      variants.push(json(`without ${k}`, rest));
    }
  } else if (Array.isArray(healthy)) {
    variants.push(json("entries of another type", healthy.map((x) => otherType(x, true))));
    variants.push(json("entries without fields", healthy.map(() => ({}))));
    variants.push(json("entries that are not objects", [null, 3, "vm", []]));
  }
  return variants;
}
