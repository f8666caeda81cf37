import { expect, test, type Page } from "@playwright/test";
import { failing, installContrastProbe, measureBadges, measureTexts, type Measured } from "./contrast";
import { base, needsHostApi } from "./demo-host";

// The detail page's texts against what they sit on, in both themes at the
// rail's width and a desktop's: the cards open, an agent banner, the
// sidecar card, a cloud instance's card and the crash-restart banner.

const PAGES = ["VELLMOOR-LOGS-001", "web-frontend", "do-edge-ams3", "api-gateway", "ci-runner"];

async function open(page: Page, theme: "light" | "dark", width: number, vm: string) {
  await page.addInitScript(
    ([t]) => {
      localStorage.setItem("ambrel-theme", t);
      localStorage.setItem("ambrel-ui:cardgroup:vm-detail-cards", "false");
    },
    [theme],
  );
  await page.setViewportSize({ width, height: 900 });
  await page.goto(`${base()}/vm/?name=${vm}`);
  await expect(page.locator("main header [data-state]")).toBeVisible();
  await expect(page.locator("[data-history-chart] .recharts-line")).toHaveCount(3);
  // A disabled control need not read (and the danger zone's is, until the name is typed).
  const confirm = page.getByPlaceholder(vm, { exact: true });
  if ((await confirm.count()) > 0) await confirm.fill(vm);
  await installContrastProbe(page);
}

for (const theme of ["light", "dark"] as const) {
  for (const width of [365, 1280]) {
    test(`the detail page's texts read at ${width} px in the ${theme} theme`, async ({ page }) => {
      needsHostApi();
      const all: Measured[] = [];
      for (const vm of PAGES) {
        await open(page, theme, width, vm);
        all.push(...(await measureTexts(page.locator("main"), vm)), ...(await measureBadges(page.locator("main"), vm)));
      }
      if (process.env.VELLMOOR_CONTRAST_REPORT) console.log(all.map((m) => `  ${m.ratio.toFixed(2)}  ${m.what}`).join("\n"));
      // The banner's button shows its word from 430 px.
      const pieces = ['VELLMOOR-LOGS-001: "sidecar healthy"', 'do-edge-ams3: "provider console"', 'web-frontend: "current"'];
      if (width >= 430) pieces.push('VELLMOOR-LOGS-001: "Update"');
      for (const piece of pieces) {
        expect(all.some((m) => m.what.startsWith(piece)), piece).toBe(true);
      }
      expect(failing(all)).toEqual([]);
    });
  }
}
