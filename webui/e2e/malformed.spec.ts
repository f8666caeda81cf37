import { expect, test, type Page } from "@playwright/test";
import { healthyAnswers, malformedAnswers, pageAnswers, type MalformedAnswer } from "./fixtures.mjs";

const base = () => process.env.VELLMOOR_E2E_BASE!;
const now = Math.floor(Date.now() / 1000);
const healthy = { ...healthyAnswers(now), ...pageAnswers(now) };

/** The kinds of wrong answer that apply to any object answer. */
const KINDS = malformedAnswers({ a: 1 })
  .map((m) => m.label)
  .filter((l) => !l.startsWith("without "));

/** Answers every read of the page with the `kind` of wrong answer, built from that read's healthy answer. */
async function answerWrongly(page: Page, kind: string): Promise<Set<string>> {
  const read = new Set<string>();
  await page.route("**/api/**", (route) => {
    const path = new URL(route.request().url()).pathname;
    read.add(path);
    const wrong: MalformedAnswer =
      malformedAnswers(healthy[path] ?? {}).find((m) => m.label === kind) ?? { label: kind, status: 200, body: "null" };
    return route.fulfill({ status: wrong.status, contentType: "application/json", body: wrong.body });
  });
  return read;
}

function collectErrors(page: Page): string[] {
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(e.message));
  page.on("console", (m) => {
    if (m.type() === "error" && !m.text().startsWith("Failed to load resource")) errors.push(m.text());
  });
  return errors;
}

/** The frame: header with its menus, the page area and the footer. */
async function expectFrame(page: Page) {
  await expect(page.locator("header[data-vellmoor-titlebar-drag]")).toBeVisible();
  await expect(page.locator("header nav")).toBeVisible();
  await expect(page.getByRole("button", { name: /Extensions/ })).toBeVisible();
  await expect(page.locator("footer")).toContainText("v4.4.0");
  await expect(page.locator("main")).not.toBeEmpty();
  await expect(page.getByText("Application error")).toHaveCount(0);
}

/** Opens the extensions panel and every popover in it. */
async function openEverything(page: Page) {
  await page.getByRole("button", { name: /Extensions/ }).click();
  const panel = page.getByRole("menu", { name: "Vellmoor Extensions" });
  await expect(panel).toBeVisible();
  for (const name of ["Vellmoor DNS status", "Tollhaven Connect status", "Workload identity status", "Ambrel host load", "Ambrel power health"]) {
    const trigger = panel.locator(`[aria-label^="${name}"]`);
    if ((await trigger.count()) === 0) continue;
    await trigger.click();
    await expect(trigger).toHaveAttribute("aria-expanded", "true");
    await trigger.click();
  }
  for (const name of ["DERP relay status", "Telemetry status"]) await panel.locator(`[aria-label^="${name}"]`).hover();
  await expect(panel.locator("[data-indicator]")).toHaveCount(15);
}

test.describe("malformed answers", () => {
  for (const kind of KINDS) {
    test(`every read answered with ${kind}: the frame stays`, async ({ page }) => {
      await page.setViewportSize({ width: 1280, height: 900 });
      const errors = collectErrors(page);
      const read = await answerWrongly(page, kind);
      await page.goto(base() + "/settings/");
      await expectFrame(page);
      await openEverything(page);
      await expectFrame(page);
      await expect(page.locator("[data-extensions-fallback]")).toHaveCount(0);
      await expect(page.locator("[data-page-failed]")).toHaveCount(0);
      // Every read the frame makes got the wrong answer.
      for (const path of ["/api/hostname", "/api/dns-check", "/api/host/load", "/api/power/health", "/api/telemetry/health"]) {
        expect([...read]).toContain(path);
      }
      expect(errors).toEqual([]);
    });
  }

  for (const kind of KINDS) {
    test(`every read answered with ${kind}: the dashboard and the creation pages stay`, async ({ page }) => {
      await page.setViewportSize({ width: 1280, height: 900 });
      const errors = collectErrors(page);
      await page.addInitScript(() => {
        localStorage.setItem("hypervisor.favorites.v1", JSON.stringify(["vm:web1", "ct:web1/redis"]));
        localStorage.setItem("ambrel-ui:vms-view", JSON.stringify("cards"));
      });
      const read = await answerWrongly(page, kind);
      for (const route of ["/", "/new/", "/import/", "/templates/"]) {
        await page.goto(base() + route);
        await expectFrame(page);
        await expect(page.locator("main h1")).toBeVisible();
        await expect(page.locator("[data-page-failed]")).toHaveCount(0);
      }
      for (const path of ["/api/vms", "/api/host", "/api/host/memory-policy", "/api/templates"]) expect([...read]).toContain(path);
      expect(errors).toEqual([]);
    });
  }

  for (const kind of KINDS) {
    test(`every read answered with ${kind}: the telemetry and alerts pages stay`, async ({ page }) => {
      await page.setViewportSize({ width: 1280, height: 900 });
      const errors = collectErrors(page);
      const read = await answerWrongly(page, kind);
      await page.goto(base() + "/telemetry/");
      await expectFrame(page);
      await expect(page.getByRole("heading", { name: "Telemetry" })).toBeVisible();
      await expect(page.locator("[data-tile]")).toHaveCount(4);
      await page.getByRole("button", { name: "1h", exact: true }).click();
      await page.goto(base() + "/alerts/");
      await expectFrame(page);
      await expect(page.getByRole("heading", { name: "Vellmoor Alerts" })).toBeVisible();
      await expect(page.locator("[data-page-failed]")).toHaveCount(0);
      for (const path of ["/api/telemetry/series", "/api/alerts/catalog", "/api/alerts/devices", "/api/alerts/health"]) expect([...read]).toContain(path);
      expect(errors).toEqual([]);
    });
  }

  test("a host load without its 1-minute load shows a dash and nothing breaks", async ({ page }) => {
    const errors = collectErrors(page);
    const load = { ...(healthy["/api/host/load"] as Record<string, unknown>) };
    delete load.load_avg_1m;
    await page.route("**/api/host/load", (route) => route.fulfill({ json: load }));
    await page.goto(base() + "/");
    await page.getByRole("button", { name: /Extensions/ }).click();
    await page.locator('[aria-label^="Ambrel host load"]').hover();
    await expect(page.getByRole("tooltip", { name: "Host" })).toContainText("Load avg 1m— / 8 cores");
    await expectFrame(page);
    expect(errors).toEqual([]);
  });
});
