// A stand-in for the host API in demo mode, for machines where it is not
// built: serves the static export the way the host API does and answers the
// reads of the console's frame with fixed, healthy-looking answers.
//   node e2e/fixture-server.mjs <port> [export dir]
import { readFile, stat } from "node:fs/promises";
import { createServer } from "node:http";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";

const port = Number(process.argv[2] ?? 0);
const root = process.argv[3] ?? fileURLToPath(new URL("../out", import.meta.url));

const now = Math.floor(Date.now() / 1000);
export const fixtures = {
  "/api/hostname": { hostname: "demo-host" },
  "/api/vms": [
    { name: "web1", state: "running", vcpus: 2, max_mem_mb: 4096, ip: "10.0.0.11", ownership: {}, last_reboot_at: now - 30 },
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
  "/api/host/load": { cpu_pct: 23.4, mem_pct: 41.2, load_avg_1m: 1.2, cores: 8, running_vms: 2, duplicate_vms: [] },
  "/api/power/health": {
    dot: "green",
    ac_online: true,
    battery: { capacity_pct: 87, status: "Charging" },
    tuned: { active_profile: "balanced" },
    policy: { desired_profile: "balanced", apply_enabled: false },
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

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".txt": "text/plain", ".svg": "image/svg+xml", ".woff2": "font/woff2", ".json": "application/json" };

async function file(path, directories = true) {
  const full = normalize(join(root, path));
  if (!full.startsWith(normalize(root))) return null;
  try {
    const s = await stat(full);
    if (s.isDirectory()) return directories ? file(join(path, "index.html")) : null;
    return { body: await readFile(full), type: types[extname(full)] ?? "application/octet-stream" };
  } catch {
    return null;
  }
}

const server = createServer(async (req, res) => {
  const url = new URL(req.url ?? "/", "http://localhost");
  const path = decodeURIComponent(url.pathname);
  if (path.startsWith("/api/")) {
    const answer = fixtures[path];
    if (answer === undefined) {
      res.writeHead(404, { "content-type": "text/plain" }).end("not found");
    } else {
      res.writeHead(200, { "content-type": "application/json", "cache-control": "no-store" }).end(JSON.stringify(answer));
    }
    return;
  }
  // The host API's lookup order: the path without its trailing slash, then
  // with ".html", then its "index.html", and the fleet page for anything else.
  const p = path.endsWith("/") ? path.slice(0, -1) : path;
  const found =
    p === ""
      ? await file("index.html")
      : ((await file(p, false)) ?? (await file(`${p}.html`, false)) ?? (await file(`${p}/index.html`, false)) ?? (await file("index.html")));
  if (found) {
    res.writeHead(200, { "content-type": found.type }).end(found.body);
    return;
  }
  res.writeHead(404, { "content-type": "text/plain" }).end("not found");
});

server.listen(port, "127.0.0.1", () => {
  const address = server.address();
  console.log(`fixture host API on http://127.0.0.1:${typeof address === "object" && address ? address.port : port}`);
});
for (const signal of ["SIGTERM", "SIGINT"]) process.on(signal, () => server.close(() => process.exit(0)));
