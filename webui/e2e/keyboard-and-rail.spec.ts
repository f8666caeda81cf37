import { expect, test, type Page } from "@playwright/test";
import { installContrastProbe, measureOutline } from "./contrast";
import { deliver, installShell } from "./shell";

const base = () => process.env.VELLMOOR_E2E_BASE!;

/** The accessible name of whatever has the focus. */
const focusedName = (page: Page) =>
  page.evaluate(() => {
    const e = document.activeElement as HTMLElement | null;
    return e?.getAttribute("aria-label") ?? e?.textContent?.trim() ?? "";
  });

/** Presses Tab until the focus reaches the element named `name` (at most 20 presses). */
async function tabTo(page: Page, name: RegExp) {
  for (let i = 0; i < 20; i++) {
    await page.keyboard.press("Tab");
    if (name.test(await focusedName(page))) return;
  }
  throw new Error(`Tab never reached ${name}`);
}

test.describe("keyboard only", () => {
  test("the header's menus open, move, close and hand the focus back", async ({ page }) => {
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.goto(base() + "/settings/");

    await tabTo(page, /^Virtualization$/);
    await page.keyboard.press("Enter");
    const menu = page.getByRole("menu", { name: "Virtualization" });
    await expect(menu).toBeVisible();
    await expect(menu.getByRole("menuitem", { name: /All VMs/ })).toBeFocused();
    await page.keyboard.press("ArrowDown");
    await expect(menu.getByRole("menuitem", { name: /New VM/ })).toBeFocused();
    await page.keyboard.press("End");
    await expect(menu.getByRole("menuitem", { name: "Import" })).toBeFocused();
    await page.keyboard.press("ArrowDown");
    await expect(menu.getByRole("menuitem", { name: /All VMs/ })).toBeFocused();
    await page.keyboard.press("Escape");
    await expect(menu).toBeHidden();
    await expect(page.getByRole("button", { name: "Virtualization" })).toBeFocused();

    // The extensions panel: the popover that opens on focus is walked into, Tab leaves.
    await tabTo(page, /^Vellmoor Extensions/);
    await page.keyboard.press("ArrowDown");
    const panel = page.getByRole("menu", { name: "Vellmoor Extensions" });
    await expect(panel.getByRole("menuitem", { name: /^Vellmoor DNS status: / })).toBeFocused();
    await expect(page.getByRole("dialog", { name: "Vellmoor DNS" })).toBeVisible();
    await page.keyboard.press("ArrowDown");
    await expect(panel.getByRole("menuitem", { name: "Open Networking → DNS" })).toBeFocused();
    await page.keyboard.press("ArrowDown");
    await expect(panel.getByRole("menuitem", { name: /^Signals status: / })).toBeFocused();
    await expect(page.getByRole("dialog", { name: "Vellmoor DNS" })).toHaveCount(0);
    await page.keyboard.press("Tab");
    await expect(panel).toBeHidden();
    await expect(page.getByRole("button", { name: /^Vellmoor Extensions/ })).not.toBeFocused();
  });

  test("an entry of the compact menu is chosen with Enter and marks the page it opened", async ({ page }) => {
    await page.setViewportSize({ width: 365, height: 800 });
    await page.goto(base() + "/");
    await tabTo(page, /^Menu$/);
    await page.keyboard.press("Enter");
    const menu = page.getByRole("menu", { name: "Menu" });
    await expect(menu.getByRole("menuitem", { name: /All VMs/ })).toHaveAttribute("aria-current", "page");
    for (let i = 0; i < 4; i++) await page.keyboard.press("ArrowDown");
    await expect(menu.getByRole("menuitem", { name: "Networking" })).toBeFocused();
    await page.keyboard.press("Enter");
    await expect(page).toHaveURL(/\/networking\/$/);
    await page.getByRole("button", { name: "Menu" }).click();
    await expect(menu.getByRole("menuitem", { name: "Networking" })).toHaveAttribute("aria-current", "page");
    await expect(menu.locator('[aria-current="page"]')).toHaveCount(1);
  });
});

test.describe("the current page", () => {
  test("is marked in the header's links, visibly", async ({ page }) => {
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.goto(base() + "/networking/");
    const nav = page.locator("header nav");
    await expect(nav.getByRole("link", { name: "Networking" })).toHaveAttribute("aria-current", "page");
    await expect(nav.locator('[aria-current="page"]')).toHaveCount(1);
    const look = (name: string) =>
      nav.getByRole("link", { name }).evaluate((e) => {
        const cs = getComputedStyle(e);
        return `${cs.color} ${cs.backgroundColor} ${cs.boxShadow}`;
      });
    expect(await look("Networking")).not.toBe(await look("Signals"));
  });
});

test.describe("at the rail width", () => {
  test("a toast keeps 1rem from both edges", async ({ page }) => {
    await page.setViewportSize({ width: 365, height: 800 });
    await installShell(page);
    await page.goto(base() + "/");
    await expect.poll(() => page.evaluate(() => (window as unknown as { shellCalls: string[] }).shellCalls)).toContain(
      "listen:updater:update-available",
    );
    await deliver(page, "updater:update-available", { version: "4.5.0" });
    const toast = page.getByRole("status").filter({ hasText: "Update 4.5.0 available" });
    const box = (await toast.boundingBox())!;
    expect(box.x).toBeGreaterThanOrEqual(16);
    expect(box.x + box.width).toBeLessThanOrEqual(365 - 16);
  });

  for (const theme of ["light", "dark"]) {
    test(`the logo's square stands out from the header (${theme} theme)`, async ({ page }) => {
      await page.addInitScript((t) => localStorage.setItem("ambrel-theme", t), theme);
      await page.setViewportSize({ width: 365, height: 800 });
      await page.goto(base() + "/");
      await installContrastProbe(page);
      const square = page.locator("header a svg rect").first();
      await expect(square).toBeVisible();
      expect(await measureOutline(square)).toBeGreaterThanOrEqual(3);
    });
  }
});
