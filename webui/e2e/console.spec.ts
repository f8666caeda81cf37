import { expect, test, type Page } from "@playwright/test";
import { installShell, shellCalls as calls } from "./shell";

const base = () => process.env.VELLMOOR_E2E_BASE!;

const ROUTES = [
  "/",
  "/vm/",
  "/new/",
  "/import/",
  "/templates/",
  "/console/",
  "/networking/",
  "/settings/",
  "/security/",
  "/telemetry/",
  "/alerts/",
  "/power/",
  "/clouds/",
  "/models/",
  "/vellmoor-replay/",
  "/signals/",
  "/cyber/",
  "/doctrine/",
];

// "/mobile/" is absent: the mobile page hides the frame to fill a phone's
// screen (ops.spec.ts visits it).

/** Uncaught exceptions and console errors other than failed requests. */
function collectErrors(page: Page): string[] {
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(`pageerror: ${e.message}`));
  page.on("console", (m) => {
    if (m.type() === "error" && !m.text().startsWith("Failed to load resource")) errors.push(`console: ${m.text()}`);
  });
  return errors;
}

test.describe("frame", () => {
  test("every route renders inside the frame, without window buttons or errors outside the shell", async ({ page }) => {
    const errors = collectErrors(page);
    for (const route of ROUTES) {
      await page.goto(base() + route);
      await expect(page.locator("header[data-vellmoor-titlebar-drag]")).toBeVisible();
      await expect(page.getByRole("link", { name: /Vellmoor/ }).first()).toBeVisible();
      await expect(page.locator("footer")).toContainText("v4.4.0");
      await expect(page.locator("main")).not.toBeEmpty();
      await expect(page.getByRole("button", { name: "Hide window" })).toHaveCount(0);
      if (route === "/") await expect(page.getByRole("link", { name: "Back to fleet" })).toHaveCount(0);
      else await expect(page.getByRole("link", { name: "Back to fleet" })).toBeVisible();
    }
    expect(errors).toEqual([]);
  });

  test("an unknown path answers 404 with the not-found view inside the frame", async ({ page }) => {
    const errors = collectErrors(page);
    const answer = await page.goto(base() + "/no-such-page/");
    expect(answer?.status()).toBe(404);
    await expect(page.getByText("This page could not be found.")).toBeVisible();
    await expect(page.locator("footer")).toContainText("v4.4.0");
    expect(errors).toEqual([]);
  });

  test("the compact menu opens, closes on a click outside and on Escape, and navigates", async ({ page }) => {
    await page.setViewportSize({ width: 365, height: 800 });
    await page.goto(base() + "/");
    const button = page.getByRole("button", { name: "Menu" });
    const menu = page.getByRole("menu", { name: "Menu" });

    await button.click();
    await expect(menu).toBeVisible();
    await expect(button).toHaveAttribute("aria-expanded", "true");
    const box = (await menu.boundingBox())!;
    expect(box.x).toBeGreaterThanOrEqual(8);
    expect(box.x + box.width).toBeLessThanOrEqual(365 - 8 + 1);
    await page.mouse.click(10, 700);
    await expect(menu).toBeHidden();

    await button.click();
    await expect(menu).toBeVisible();
    await page.keyboard.press("Escape");
    await expect(menu).toBeHidden();

    await button.click();
    await expect(menu.getByRole("menuitem")).toHaveText([
      /All VMs/, /New VM/, "Templates", "Console", "Networking", "Public Clouds", "Models", "Power", "Telemetry", "Signals", "Security", "Alerts",
    ]);
    await menu.getByRole("menuitem", { name: "Networking" }).click();
    await expect(page).toHaveURL(/\/networking\/$/);
    await expect(menu).toBeHidden();
  });

  test("the wide layout shows the Virtualization menu and the plain links", async ({ page }) => {
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.goto(base() + "/");
    await expect(page.getByRole("button", { name: "Menu" })).toBeHidden();
    const nav = page.locator("header nav");
    await expect(nav.getByRole("link")).toHaveText(["Networking", "Public Clouds", "Signals", "Security", "Alerts", "Models", "Power"]);
    await nav.getByRole("button", { name: "Virtualization" }).click();
    await expect(page.getByRole("menu", { name: "Virtualization" }).getByRole("menuitem")).toHaveText([
      /All VMs.*⌘1/, /New VM.*⌘N/, "Templates", "Console", "Import",
    ]);
  });

  test("the stored theme applies before the first paint", async ({ page }) => {
    await page.addInitScript(() => {
      localStorage.setItem("ambrel-theme", "dark");
      // Record the root's classes at the moment the body starts to exist.
      new MutationObserver((_, observer) => {
        if (document.body) {
          (window as unknown as { darkAtBody: boolean }).darkAtBody = document.documentElement.classList.contains("dark");
          observer.disconnect();
        }
      }).observe(document, { childList: true, subtree: true });
    });
    await page.goto(base() + "/settings/");
    expect(await page.evaluate(() => (window as unknown as { darkAtBody: boolean }).darkAtBody)).toBe(true);
    await expect(page.locator("html")).toHaveAttribute("data-theme-choice", "dark");
    expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe("rgb(19, 10, 10)");
  });

  test("without a stored theme the console is light", async ({ page }) => {
    await page.goto(base() + "/");
    await expect(page.locator("html")).not.toHaveClass(/dark/);
    expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe("rgb(249, 250, 251)");
  });
});

test.describe("extensions menu", () => {
  const ORDER = ["dns", "cyber", "mesh", "networking", "clouds", "derp", "workload", "host", "power", "telemetry", "wickpane", "logs", "models", "security", "alerts"];

  test("shows the indicators in registry order with live dots and popovers", async ({ page }) => {
    await page.setViewportSize({ width: 1440, height: 900 });
    const errors = collectErrors(page);
    await page.goto(base() + "/");
    const button = page.getByRole("button", { name: /Extensions/ });
    // The summary dot leaves "no data" once the background reads answer.
    await expect(button.locator("[data-dot]")).not.toHaveAttribute("data-dot", "zinc");

    await button.click();
    const panel = page.getByRole("menu", { name: "Vellmoor Extensions" });
    await expect(panel).toBeVisible();
    await expect(panel.getByText("Vellmoor Extensions", { exact: true })).toBeVisible();
    const ids = await panel.locator("[data-indicator]").evaluateAll((els) =>
      els.map((e) => e.getAttribute("data-indicator")),
    );
    expect(ids).toEqual(ORDER);

    // DNS: a popover on hover whose heading agrees with the dot.
    const dns = panel.getByRole("menuitem", { name: /^Vellmoor DNS status/ });
    await expect(dns.locator("[data-dot]")).not.toHaveAttribute("data-pulse", "");
    await dns.hover();
    const dnsPopover = page.getByRole("dialog", { name: "Vellmoor DNS" });
    await expect(dnsPopover).toBeVisible();
    const heading = await dnsPopover.locator("p").first().innerText();
    expect(heading).not.toBe("Checking split-DNS…");
    const dnsDot = await dns.locator("[data-dot]").getAttribute("data-dot");
    expect({ heading, dnsDot }).toEqual(
      expect.objectContaining(
        heading === "Vellmoor DNS is working" ? { dnsDot: "emerald" } : heading === "DNS check unavailable" ? { dnsDot: "red" } : {},
      ),
    );
    await expect(dnsPopover.getByRole("menuitem", { name: "Open Networking → DNS" })).toBeVisible();

    // A popover covers the indicators below it until the pointer leaves.
    await panel.getByText("Vellmoor Extensions", { exact: true }).hover();
    await expect(dnsPopover).toHaveCount(0);

    // Host: label-value lines from the live load read.
    await panel.getByRole("menuitem", { name: /^Ambrel host load/ }).hover();
    const host = page.getByRole("tooltip", { name: "Host" });
    await expect(host.getByText("Load avg 1m")).toBeVisible();
    await expect(host.getByText("Running VMs")).toBeVisible();

    // Leaving the indicator closes its popover.
    await panel.getByText("Vellmoor Extensions", { exact: true }).hover();
    await expect(host).toHaveCount(0);

    // Power toggles on click only.
    const power = panel.getByRole("menuitem", { name: /^Ambrel power health/ });
    await power.hover();
    await expect(page.getByRole("tooltip", { name: "Power" })).toHaveCount(0);
    await power.click();
    await expect(page.getByRole("tooltip", { name: "Power" }).getByText("Auto policy")).toBeVisible();
    await expect(power).toHaveAttribute("aria-expanded", "true");
    await power.click();
    await expect(page.getByRole("tooltip", { name: "Power" })).toHaveCount(0);

    // Escape closes the whole panel.
    await page.keyboard.press("Escape");
    await expect(panel).toBeHidden();
    expect(errors).toEqual([]);
  });

  test("closes on a click outside, and an indicator link navigates", async ({ page }) => {
    await page.setViewportSize({ width: 365, height: 800 });
    await page.goto(base() + "/");
    const button = page.getByRole("button", { name: /Extensions|Vellmoor Extensions/ }).first();
    await button.click();
    const panel = page.getByRole("menu", { name: "Vellmoor Extensions" });
    await expect(panel).toBeVisible();
    const box = (await panel.boundingBox())!;
    expect(box.x).toBeGreaterThanOrEqual(0);
    expect(box.x + box.width).toBeLessThanOrEqual(365);
    await page.mouse.click(10, 700);
    await expect(panel).toBeHidden();

    await button.click();
    await panel.getByRole("menuitem", { name: /^Security status/ }).click();
    await expect(page).toHaveURL(/\/security\/?$/);
    await expect(panel).toBeHidden();
  });
});

test.describe("inside the shell", () => {
  test("the header drags the window and the window buttons call the shell", async ({ page }) => {
    await page.setViewportSize({ width: 1440, height: 900 });
    await installShell(page);
    await page.goto(base() + "/");
    const hide = page.getByRole("button", { name: "Hide window" });
    await expect(hide).toBeVisible();
    await expect(page.getByRole("button", { name: "Toggle left-snap" })).toBeVisible();

    const header = (await page.locator("header").boundingBox())!;
    await page.mouse.move(header.x + header.width / 2, header.y + 6);
    await page.mouse.down();
    await page.mouse.up();
    await expect.poll(() => calls(page)).toContain("window_start_drag");

    const before = (await calls(page)).filter((c) => c === "window_start_drag").length;
    await page.getByRole("button", { name: "Menu" }).or(page.getByRole("button", { name: "Virtualization" })).click();
    await page.keyboard.press("Escape");
    await hide.click();
    await page.getByRole("button", { name: "Maximize window" }).click();
    await expect(page.getByRole("button", { name: "Restore window" })).toBeVisible();
    const after = await calls(page);
    expect(after).toContain("window_hide");
    expect(after.filter((c) => c === "window_start_drag").length).toBe(before);
  });

  test("an update announcement shows one sticky toast whose action reports the failure", async ({ page }) => {
    await installShell(page);
    await page.goto(base() + "/");
    await expect.poll(() => calls(page)).toContain("listen:updater:update-available");
    await page.evaluate(() => {
      const b = (window as unknown as { __VELLMOOR__: { __deliver: (e: string, p: unknown) => void } }).__VELLMOOR__;
      b.__deliver("updater:update-available", { version: "4.5.0" });
      b.__deliver("updater:update-available", { version: "4.5.0" });
    });
    const notice = page.getByRole("status").filter({ hasText: "Update 4.5.0 available" });
    await expect(notice).toHaveCount(1);
    await notice.getByRole("button", { name: "Restart to update" }).click();
    await expect(page.getByRole("status").filter({ hasText: "Downloading update — Vellmoor restarts when it's ready" })).toBeVisible();
    await expect(page.getByRole("status").filter({ hasText: "Update failed: No update available" })).toBeVisible();
    await notice.getByRole("button", { name: "Dismiss" }).click();
    await expect(notice).toHaveCount(0);
  });
});
