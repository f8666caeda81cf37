import { expect, test, type Page } from "@playwright/test";
import { base, needsHostApi } from "./demo-host";

const windowButton = (page: Page, label: string) => page.getByRole("group", { name: "Window" }).getByRole("button", { name: label, exact: true });
const chart = (page: Page) => page.locator("[data-volume-chart]");
const xTicks = (page: Page) => chart(page).locator(".recharts-xAxis-tick-labels text").allTextContents();

test.describe("telemetry", () => {
  test.beforeEach(() => needsHostApi());

  test("the window changes the series read and the chart, and the legend hides a line", async ({ page }) => {
    const seriesReads: string[] = [];
    page.on("request", (r) => {
      if (r.url().includes("/api/telemetry/series")) seriesReads.push(new URL(r.url()).search);
    });
    await page.goto(`${base()}/telemetry/`);
    await expect(page.getByRole("heading", { name: "Telemetry" })).toBeVisible();
    await expect(page.getByText("Fleet logs — one pane of glass.")).toBeVisible();
    await expect(windowButton(page, "1w")).toHaveAttribute("aria-pressed", "true");
    await expect(chart(page)).toHaveAttribute("data-window", "1w");
    await expect(chart(page)).not.toHaveAttribute("data-volume-chart", /^(loading|0)$/);
    await expect(page.locator('[data-tile="Store"]')).toContainText("up");
    await expect(page.locator('[data-tile="Endpoints streaming"]')).toContainText(/\d+\/6/);
    await expect(chart(page).locator(".recharts-line")).toHaveCount(4);
    const weekTicks = await xTicks(page);
    const weekRows = await chart(page).getAttribute("data-volume-chart");

    await windowButton(page, "1h").click();
    await expect(windowButton(page, "1h")).toHaveAttribute("aria-pressed", "true");
    await expect(windowButton(page, "1w")).toHaveAttribute("aria-pressed", "false");
    await expect(chart(page)).toHaveAttribute("data-window", "1h");
    await expect.poll(() => chart(page).getAttribute("data-volume-chart")).toBe("60");
    expect(weekRows).not.toBe("60");
    // An hour's ticks are clock times, a week's are dates.
    await expect.poll(async () => (await xTicks(page)).every((t) => /\d{1,2}:\d{2}/.test(t))).toBe(true);
    expect(await xTicks(page)).not.toEqual(weekTicks);
    expect(seriesReads).toContain("?window_sec=604800&step_sec=3600");
    expect(seriesReads).toContain("?window_sec=3600&step_sec=60");
    await expect(page.getByText("no data", { exact: true })).toHaveCount(0);

    // The demo's store keeps 120 days: a year's window starts with a band.
    await windowButton(page, "1yr").click();
    await expect(page.getByText("no data", { exact: true })).toBeVisible();

    const network = page.getByRole("group", { name: "Series" }).getByRole("button", { name: "Network" });
    await network.click();
    await expect(network).toHaveAttribute("aria-pressed", "false");
    await expect(chart(page).locator(".recharts-line")).toHaveCount(3);
    await network.click();
    await expect(chart(page).locator(".recharts-line")).toHaveCount(4);
  });
});

test.describe("alerts", () => {
  test.beforeEach(() => needsHostApi());

  const device = (page: Page, id: string) => page.locator(`[data-device="${id}"]`);
  const alertButton = (page: Page, id: string) => page.locator(`[data-alert="${id}"] button`);

  async function openFor(page: Page, id: string) {
    await page.goto(`${base()}/alerts/`);
    await device(page, id).click();
    await expect(device(page, id)).toHaveAttribute("aria-pressed", "true");
  }

  test("a phone subscribes to an alert and unsubscribes, and both stick after a reload", async ({ page }) => {
    await page.goto(`${base()}/alerts/`);
    await expect(page.getByRole("heading", { name: "Vellmoor Alerts" })).toBeVisible();
    await expect(page.getByText(/Connected mobiles \(3\)/)).toBeVisible();
    await expect(page.locator("[data-alerts-status]")).toContainText("devices subscribed");
    // The first phone is selected until another is clicked.
    await expect(device(page, "iphone-ada")).toHaveAttribute("aria-pressed", "true");
    await expect(page.getByText("Subscriptions for Ada's iPhone")).toBeVisible();
    // Groups in order of first appearance.
    await expect(page.locator("[data-category]")).toHaveCount(3);
    expect(await page.locator("[data-category]").evaluateAll((els) => els.map((e) => e.getAttribute("data-category")))).toEqual([
      "Fleet health",
      "Right-sizing",
      "Security",
    ]);

    await openFor(page, "ipad-office");
    await expect(device(page, "ipad-office")).toContainText("0 subscribed · seen —");
    await expect(alertButton(page, "disk-low")).toHaveText("Subscribe");
    await alertButton(page, "disk-low").click();
    await expect(alertButton(page, "disk-low")).toHaveText("Subscribed");
    await expect(device(page, "ipad-office")).toContainText("1 subscribed");

    await page.reload();
    await device(page, "ipad-office").click();
    await expect(alertButton(page, "disk-low")).toHaveText("Subscribed");

    await alertButton(page, "disk-low").click();
    await expect(alertButton(page, "disk-low")).toHaveText("Subscribe");
    await openFor(page, "ipad-office");
    await expect(alertButton(page, "disk-low")).toHaveText("Subscribe");
    await expect(device(page, "ipad-office")).toContainText("0 subscribed");
  });

  test("the keyboard alone selects a phone and subscribes it", async ({ page }) => {
    await page.goto(`${base()}/alerts/`);
    await expect(device(page, "pixel-workshop")).toBeVisible();
    await device(page, "pixel-workshop").focus();
    await page.keyboard.press("Enter");
    await expect(device(page, "pixel-workshop")).toHaveAttribute("aria-pressed", "true");
    const button = alertButton(page, "host-memory");
    await button.focus();
    await page.keyboard.press("Space");
    await expect(button).toHaveText("Subscribed");
    await page.keyboard.press("Enter");
    await expect(button).toHaveText("Subscribe");
  });
});
