import { expect, test, type Page } from "@playwright/test";
import { failing, installContrastProbe, measureBadges, measureTexts, type Measured } from "./contrast";
import { galleryVms, vmCardGallery } from "./vm-card-gallery";

const base = () => process.env.VELLMOOR_E2E_BASE!;

async function openConsole(page: Page, theme: "light" | "dark", width: number) {
  await page.addInitScript((t) => localStorage.setItem("ambrel-theme", t), theme);
  await page.setViewportSize({ width, height: 900 });
  await page.goto(base() + "/");
  await expect(page.locator("html")).toHaveAttribute("data-theme-choice", theme);
  await installContrastProbe(page);
}

function report(title: string, all: Measured[]) {
  if (process.env.VELLMOOR_CONTRAST_REPORT) console.log(`${title}\n${all.map((m) => `  ${m.ratio.toFixed(2)}  ${m.what}`).join("\n")}`);
}

for (const theme of ["light", "dark"] as const) {
  for (const width of [365, 1280]) {
    test.describe(`contrast, ${theme} theme at ${width} px`, () => {
      test("the extensions panel: heading, labels and badges", async ({ page }) => {
        await openConsole(page, theme, width);
        await page.getByRole("button", { name: /Extensions/ }).click();
        const panel = page.getByRole("menu", { name: "Vellmoor Extensions" });
        await expect(panel.locator("[data-indicator]").first()).toBeVisible();
        const all = [...(await measureTexts(panel, "panel")), ...(await measureBadges(panel, "panel"))];
        report(`panel ${theme} ${width}`, all);
        expect(all.some((m) => m.what.includes('"Vellmoor Extensions"'))).toBe(true);
        expect(all.filter((m) => m.what.includes("badge Vellmoor"))).toHaveLength(6);
        expect(failing(all)).toEqual([]);
      });

      test("the New menu's headings and items", async ({ page }) => {
        await openConsole(page, theme, width);
        await expect(page.locator("main article").first()).toBeVisible();
        await page.getByRole("button", { name: "New", exact: true }).click();
        const menu = page.getByRole("menu");
        await expect(menu.getByText("Bring your own image")).toBeVisible();
        const all = await measureTexts(menu, "New menu");
        report(`New menu ${theme} ${width}`, all);
        expect(all.some((m) => m.what.startsWith('New menu: "Create"'))).toBe(true);
        expect(failing(all)).toEqual([]);
      });

      test("every text of the dashboard, in each view", async ({ page }) => {
        await openConsole(page, theme, width);
        const main = page.locator("main");
        await expect(main.locator("[data-container]").first()).toBeAttached();
        const all: Measured[] = [];
        for (const view of ["Micro", "Cards", "Table"]) {
          await page.getByRole("group", { name: "View" }).getByRole("button", { name: view }).click();
          await expect(page.getByRole("button", { name: view })).toHaveAttribute("aria-pressed", "true");
          all.push(...(await measureTexts(main, view)), ...(await measureBadges(main, view)));
        }
        report(`dashboard ${theme} ${width}`, all);
        // The container cards and the stopped VMs' revive hints are among the measured.
        for (const piece of ['"running"', '"virsh start']) expect(all.some((m) => m.what.includes(piece)), piece).toBe(true);
        expect(failing(all)).toEqual([]);
      });

      test("VM cards: state pills, chips, footers and badges", async ({ page }) => {
        await openConsole(page, theme, width);
        const markup = vmCardGallery();
        await page.locator("main").evaluate((main, html) => (main.innerHTML = html), markup);
        await expect(page.locator("[data-gallery] article")).toHaveCount(galleryVms.length);
        const all: Measured[] = [];
        for (const vm of galleryVms) {
          const card = page.locator(`article[data-vm="${vm.name}"]`);
          all.push(...(await measureTexts(card, vm.name)), ...(await measureBadges(card, vm.name)));
        }
        report(`cards ${theme} ${width}`, all);
        // The pieces the eye reads first on an alarm card are among the measured.
        for (const piece of ['db-crashed: "crashed"', 'erp-blocked: "blocked"', 'media-disk: "disk 3% free"', 'VELLMOOR-LOGS-001: "observability"', 'VELLMOOR-LOGS-001: "⚠ check"', 'edge-aws: "Amazon Web Services', 'db-crashed: "vCPU"']) {
          expect(all.some((m) => m.what.startsWith(piece)), piece).toBe(true);
        }
        expect(failing(all)).toEqual([]);
      });
    });
  }
}
