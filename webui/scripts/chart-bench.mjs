// Time from navigation to the detail page's "7d" chart drawn (its three
// lines in the page), in headless Chromium against a running host API:
//   - a full page load, nothing cached;
//   - a client-side navigation with the chart's read not cached;
//   - a client-side navigation with it cached, as the fleet page's warm-up
//     leaves it: taken from the fleet page when it links to the VM,
//     otherwise simulated by an earlier read of the same key.
// A figure, not a check.
//
//   node scripts/chart-bench.mjs <base url> [vm] [runs]
import { chromium } from "@playwright/test";

const [base, vm = "web-frontend", runsArg = "7"] = process.argv.slice(2);
if (!base) {
  console.error("usage: node scripts/chart-bench.mjs <base url> [vm] [runs]");
  process.exit(2);
}
const runs = Number(runsArg);
const detail = `${base}/vm/?name=${encodeURIComponent(vm)}`;
const metricsKey = `/api/vms/${encodeURIComponent(vm)}/metrics?range=7d`;

// In every page: the card group open, and the moment the chart's three lines
// are first in the page, in the page's own clock.
function watchChart() {
  localStorage.setItem("ambrel-ui:cardgroup:vm-detail-cards", "false");
  window.__chartDrawnAt = null;
  new MutationObserver(() => {
    if (window.__chartDrawnAt !== null) return;
    const curves = document.querySelectorAll("[data-history-chart] .recharts-line-curve[d]");
    if (curves.length === 3) window.__chartDrawnAt = performance.now();
  }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ["d"] });
}

const drawn = (page) => page.waitForFunction(() => window.__chartDrawnAt !== null, null, { timeout: 20_000, polling: "raf" });

/** Starts a client-side navigation in the page and answers the time it took until the chart was drawn. */
async function clientSide(page, navigate) {
  const t0 = await page.evaluate(() => {
    window.__chartDrawnAt = null;
    return performance.now();
  });
  await navigate();
  await drawn(page);
  return (await page.evaluate(() => window.__chartDrawnAt)) - t0;
}

/** Leaves the detail page for the fleet through its "Back" link, so the page load (and its cache) stays. */
async function toFleet(page) {
  await page.getByRole("link", { name: "Back", exact: true }).click();
  await page.waitForURL(`${base}/`);
}

async function fullLoad(browser) {
  const page = await browser.newPage();
  await page.addInitScript(watchChart);
  await page.goto(detail);
  await drawn(page);
  const ms = await page.evaluate(() => window.__chartDrawnAt);
  return { page, ms };
}

async function coldClientSide(browser) {
  const page = await browser.newPage();
  await page.addInitScript(watchChart);
  // The first visit gets no answer for the chart's read, so nothing of it is
  // cached when the page comes back.
  await page.route((url) => url.pathname + url.search === metricsKey, (route) => route.abort());
  await page.goto(detail);
  await page.locator("main header [data-state]").waitFor();
  await page.unrouteAll({ behavior: "ignoreErrors" });
  await toFleet(page);
  const ms = await clientSide(page, () => page.goBack());
  await page.close();
  return ms;
}

async function warmFromFleet(browser) {
  const page = await browser.newPage();
  await page.addInitScript(watchChart);
  const warmed = page.waitForResponse((r) => new URL(r.url()).pathname + new URL(r.url()).search === metricsKey, { timeout: 5_000 }).catch(() => null);
  await page.goto(`${base}/`);
  const link = page.locator(`a[href="/vm?name=${encodeURIComponent(vm)}"]`).first();
  if (!(await warmed) || (await link.count()) === 0) {
    await page.close();
    return null;
  }
  const ms = await clientSide(page, () => link.click());
  await page.close();
  return ms;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (xs) => `median ${median(xs).toFixed(0)} ms (min ${Math.min(...xs).toFixed(0)}, max ${Math.max(...xs).toFixed(0)}, ${xs.length} runs)`;

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run"],
});
const full = [];
const cold = [];
const warm = [];
const fleet = [];
try {
  for (let i = 0; i < runs; i++) {
    const loaded = await fullLoad(browser);
    full.push(loaded.ms);
    await toFleet(loaded.page);
    warm.push(await clientSide(loaded.page, () => loaded.page.goBack()));
    await loaded.page.close();
    cold.push(await coldClientSide(browser));
    const fromFleet = await warmFromFleet(browser);
    if (fromFleet !== null) fleet.push(fromFleet);
  }
} finally {
  await browser.close();
}

console.log(`navigation to the "7d" chart drawn, ${vm}:`);
console.log(`  full page load, nothing cached:           ${fmt(full)}`);
console.log(`  client-side, chart read not cached:       ${fmt(cold)}`);
if (fleet.length > 0) console.log(`  client-side from the fleet page (warmed): ${fmt(fleet)}`);
else console.log("  (the fleet page does not warm this read here; the warm figure below comes from an earlier read of the same key)");
console.log(`  client-side, chart read cached:           ${fmt(warm)}`);
