// Figures for the fleet dashboard "/" (a benchmark: it prints, it never fails on a number):
//   - navigation start to the first fleet tiles painted, cold browser profile,
//     with the demo fleet and with 500 generated VMs (median of 5);
//   - bytes a cold load of "/" transfers with the demo fleet;
//   - the page's re-render after a 5 s refresh with 500 VMs whose usage
//     changed (render to commit, and the long tasks around it).
//
//   node scripts/fleet-bench.mjs [path/to/ambrel-onprem-host-api]
//
// Tunables: RUNS (5), EXTRA (500), REFRESHES (5).
import { chromium } from "@playwright/test";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

const binary = resolve(process.argv[2] ?? new URL("../../build/bin/ambrel-onprem-host-api", import.meta.url).pathname);
const runs = Number(process.env.RUNS ?? 5);
const extra = Number(process.env.EXTRA ?? 500);
const refreshes = Number(process.env.REFRESHES ?? 5);

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (x) => `${x.toFixed(0)} ms`;

/** Starts the host API in demo mode on a free port; resolves with its base URL and a stop function. */
async function startHost(args) {
  const state = mkdtempSync(join(tmpdir(), "fleet-bench-"));
  const child = spawn(binary, ["--demo", "--listen", "127.0.0.1:0", "--state-dir", state, ...args], { stdio: ["ignore", "pipe", "pipe"] });
  let out = "";
  child.stdout.on("data", (d) => (out += d));
  child.stderr.on("data", (d) => (out += d));
  const port = await new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`the host API did not start:\n${out}`)), 30_000);
    const look = () => {
      const m = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        ok(Number(m[1]));
      }
    };
    child.stdout.on("data", look);
    child.once("exit", (code) => fail(new Error(`the host API exited with ${code}:\n${out}`)));
  });
  const base = `http://127.0.0.1:${port}`;
  // The first answer of a big generated fleet takes a moment: ask once before measuring.
  for (let i = 0; i < 100; i++) {
    try {
      if ((await fetch(`${base}/api/vms`)).ok) break;
    } catch {}
    await new Promise((r) => setTimeout(r, 100));
  }
  return {
    base,
    stop: async () => {
      child.kill("SIGTERM");
      await new Promise((r) => (child.exitCode !== null ? r() : child.once("exit", r)));
      rmSync(state, { recursive: true, force: true });
    },
  };
}

const LAUNCH = {
  executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
};

/** Records, in the page, when the first fleet tile was painted (element timing) and every long task. */
const OBSERVE = () => {
  const w = window;
  w.__bench = { firstTile: null, longTasks: [] };
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      if (e.identifier !== "fleet-tile") continue;
      const t = e.renderTime || e.loadTime;
      if (w.__bench.firstTile === null || t < w.__bench.firstTile) w.__bench.firstTile = t;
    }
  }).observe({ type: "element", buffered: true });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) w.__bench.longTasks.push({ start: e.startTime, duration: e.duration });
  }).observe({ type: "longtask", buffered: true });
};

/** One cold load of "/": a fresh browser and profile. */
async function coldLoad(base, { countBytes = false, view } = {}) {
  const browser = await chromium.launch(LAUNCH);
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  await page.addInitScript(OBSERVE);
  if (view) await page.addInitScript((v) => localStorage.setItem("ambrel-ui:vms-view", JSON.stringify(v)), view);
  const bytes = { console: 0, reads: 0, warmup: 0 };
  if (countBytes) {
    const cdp = await context.newCDPSession(page);
    await cdp.send("Network.enable");
    const urls = new Map();
    cdp.on("Network.requestWillBeSent", (e) => urls.set(e.requestId, e.request.url));
    cdp.on("Network.loadingFinished", (e) => {
      const url = urls.get(e.requestId) ?? "";
      const part = !url.includes("/api/") ? "console" : url.includes("/metrics?") ? "warmup" : "reads";
      bytes[part] += e.encodedDataLength;
    });
  }
  await page.goto(`${base}/`);
  await page.waitForFunction(() => window.__bench.firstTile !== null, null, { timeout: 60_000 });
  const firstTile = await page.evaluate(() => window.__bench.firstTile);
  if (countBytes) await page.waitForLoadState("networkidle");
  await browser.close();
  return { firstTile, bytes };
}

async function firstTiles(label, args) {
  const host = await startHost(args);
  try {
    const times = [];
    let bytes = null;
    for (let i = 0; i < runs; i++) {
      const r = await coldLoad(host.base, { countBytes: i === 0 });
      times.push(r.firstTile);
      if (i === 0) bytes = r.bytes;
    }
    console.log(`first tiles painted, ${label}: median ${ms(median(times))} of ${runs} (${times.map((t) => t.toFixed(0)).join(", ")})`);
    return bytes;
  } finally {
    await host.stop();
  }
}

async function refresh(view) {
  // Samples every 5 s, so every refresh brings changed usage for every running VM.
  const host = await startHost(["--demo-extra-domains", String(extra), "--sample-interval", "5"]);
  const browser = await chromium.launch(LAUNCH);
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    await page.addInitScript(OBSERVE);
    await page.addInitScript((v) => localStorage.setItem("ambrel-ui:vms-view", JSON.stringify(v)), view);
    await page.goto(`${host.base}/`);
    await page.waitForFunction(() => performance.getEntriesByName("fleet:render:first").length > 0, null, { timeout: 60_000 });
    const first = await page.evaluate(() => performance.getEntriesByName("fleet:render:first")[0].duration);
    const renders = [];
    const longest = [];
    let seen = -1;
    for (let i = 0; i < refreshes; i++) {
      // Waits for the next refresh whose answer changed.
      const m = await page.waitForFunction(
        (after) => {
          const e = performance.getEntriesByName("fleet:render")[0];
          return e && e.startTime > after ? { start: e.startTime, duration: e.duration } : null;
        },
        seen,
        { timeout: 30_000, polling: 100 },
      );
      const { start, duration } = await m.jsonValue();
      seen = start;
      await page.waitForTimeout(300); // lets the frame after the commit finish
      const tasks = await page.evaluate((s) => window.__bench.longTasks.filter((t) => t.start + t.duration >= s - 50 && t.start <= s + 1000), start);
      renders.push(duration);
      longest.push(tasks.reduce((m, t) => Math.max(m, t.duration), 0));
    }
    console.log(
      `refresh with ${extra} VMs, ${view} view: first render ${ms(first)}; after a refresh, render to commit median ${ms(median(renders))} ` +
        `(${renders.map((t) => t.toFixed(0)).join(", ")}), longest task around it median ${ms(median(longest))}`,
    );
  } finally {
    await browser.close();
    await host.stop();
  }
}

const bytes = await firstTiles("demo fleet", []);
const kb = (n) => `${(n / 1024).toFixed(1)} kB`;
console.log(
  `cold load of "/" with the demo fleet: ${kb(bytes.console + bytes.reads + bytes.warmup)} transferred: ` +
    `${kb(bytes.console)} the console itself, ${kb(bytes.reads)} host API reads, ${kb(bytes.warmup)} the detail page's history warm-up`,
);
await firstTiles(`demo fleet + ${extra} VMs`, ["--demo-extra-domains", String(extra)]);
for (const view of ["micro", "table", "cards"]) await refresh(view);
