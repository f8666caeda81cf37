import { expect, test, type Page } from "@playwright/test";

const base = () => process.env.VELLMOOR_E2E_BASE!;

const ROUTES = [
  "/",
  "/vm/?name=web-frontend",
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
  "/mobile/",
  "/mobile.html",
  "/vellmoor-replay/",
  "/signals/",
  "/cyber/",
  "/doctrine/",
];

/** Every console error, uncaught exception, failed request and answer of 400 or more. */
function watchFailures(page: Page): string[] {
  const failures: string[] = [];
  page.on("pageerror", (e) => failures.push(`pageerror: ${e.message}`));
  page.on("console", (m) => {
    if (m.type() === "error") failures.push(`console: ${m.text()}`);
  });
  page.on("requestfailed", (r) => {
    // A navigation away cancels the reads still running: not a failure.
    if (r.failure()?.errorText !== "net::ERR_ABORTED") failures.push(`failed: ${r.url()} ${r.failure()?.errorText}`);
  });
  page.on("response", (r) => {
    if (r.status() >= 400) failures.push(`${r.status()}: ${r.url()}`);
  });
  return failures;
}

const tile = (page: Page, label: string) => page.locator(`[data-tile="${label}"]`);

async function readJson<T>(page: Page, path: string): Promise<T> {
  return page.evaluate(async (p) => (await fetch(p)).json(), path) as Promise<T>;
}

test.describe("every route", () => {
  for (const theme of ["light", "dark"] as const) {
    test(`renders in the ${theme} theme without an error or a failed request`, async ({ page }) => {
      test.setTimeout(120_000);
      await page.addInitScript((t) => localStorage.setItem("ambrel-theme", t), theme);
      const failures = watchFailures(page);
      for (const route of ROUTES) {
        await page.goto(base() + route);
        await expect(page.locator("body")).not.toBeEmpty();
        // Let the page's first reads come back before it is left.
        await page.waitForLoadState("networkidle");
        if (route !== "/mobile.html") await expect(page.locator("html")).toHaveClass(theme === "dark" ? /dark/ : /^(?!.*dark)/);
      }
      expect(failures).toEqual([]);
    });
  }
});

test.describe("power", () => {
  test("shows the host's readings, policy and alerts", async ({ page }) => {
    await page.goto(base() + "/power/");
    await expect(page.getByRole("heading", { name: "Power", exact: true })).toBeVisible();
    await expect(page.getByRole("status").filter({ hasText: "on mains, charging" })).toBeVisible();
    await expect(tile(page, "Power source")).toContainText("Plugged in");
    await expect(tile(page, "Power source")).toContainText("Expected to stay on AC power.");
    await expect(tile(page, "Battery")).toContainText("87%");
    await expect(tile(page, "Rate")).toContainText("18.4 W");
    await expect(tile(page, "Rate")).toContainText("48.6 / 55.9 Wh");
    await expect(tile(page, "Session")).toContainText("2h 6m");
    await expect(tile(page, "Session")).toContainText("+12.5%");
    await expect(page.getByText("virtual-host").first()).toBeVisible();
    await expect(page.getByText("dry-run")).toBeVisible();
    await expect(page.getByText(/holds 86 % of its design capacity/)).toBeVisible();
  });
});

test.describe("models", () => {
  test("shows the appliance's status as the host reports it", async ({ page }) => {
    await page.goto(base() + "/models/");
    const status = await readJson<{ state?: string; ip?: string; disk_free_pct?: number; vm_name?: string }>(page, "/api/models/status");
    await expect(page.getByRole("heading", { name: "Models", exact: true })).toBeVisible();
    await expect(tile(page, "Runtime")).toContainText("Online");
    await expect(tile(page, "Disk free")).toContainText(`${status.disk_free_pct}%`);
    await expect(tile(page, "VM")).toContainText(status.state!);
    await expect(tile(page, "Address")).toContainText(status.ip ?? "-");
    await expect(page.getByRole("heading", { name: "Library Inventory" })).toBeVisible();
    await expect(page.getByText("Storage pressure across model cache paths before appliance clones or pulls start.")).toBeVisible();
  });
});

test.describe("replay", () => {
  test("links to the replay VM's services at its address", async ({ page }) => {
    await page.goto(base() + "/vellmoor-replay/");
    const vms = await readJson<{ name: string; ip?: string | null; state: string }[] | { vms: { name: string; ip?: string | null; state: string }[] }>(page, "/api/vms");
    const list = Array.isArray(vms) ? vms : vms.vms;
    const vm = list.find((v) => v.name === "vellmoor-replay") ?? list.find((v) => v.name === "hollowmere-replay");
    const address = vm?.ip || "10.42.0.146";
    await expect(page.getByRole("heading", { name: "Vellmoor Replay" })).toBeVisible();
    await expect(tile(page, "Status")).toContainText(vm ? (vm.state === "running" ? "running" : vm.state) : "checking");
    await expect(page.getByRole("link", { name: "Open OpenReplay ↗" })).toHaveAttribute("href", `http://${address}`);
    await expect(page.getByRole("link", { name: "Open GlitchTip ↗" })).toHaveAttribute("href", `http://${address}:8000`);
    await expect(page.getByRole("link", { name: "VM details" })).toHaveAttribute("href", /\/vm\/?\?name=/);
  });
});

test.describe("signals", () => {
  test("/signals and /cyber are the same page, with the live inventory", async ({ page }) => {
    const seen: string[] = [];
    for (const route of ["/signals/", "/cyber/"]) {
      await page.goto(base() + route);
      const inventory = await readJson<{ summary: { devices: number } }>(page, "/api/cyber/device-inventory");
      await expect(page.getByRole("heading", { name: "Vellmoor Signals", exact: true })).toBeVisible();
      await expect(tile(page, "API")).toContainText("locked");
      await expect(tile(page, "Inventory")).toContainText(String(inventory.summary.devices));
      await expect(page.getByText("Vellmoor Signals: Rolling Device Inventory")).toBeVisible();
      await expect(page.getByText("Recent Runs")).toBeVisible();
      await expect(page.getByRole("list", { name: "Observation stream" }).getByRole("listitem")).not.toHaveCount(0);
      seen.push(await page.locator("main h1, main h2, main h3").allInnerTexts().then((t) => t.join("|")));
    }
    expect(seen[1]).toBe(seen[0]);
  });
});

test.describe("doctrine", () => {
  test("is static text with a link back to the fleet", async ({ page }) => {
    await page.goto(base() + "/doctrine/");
    await expect(page.getByRole("heading", { name: "Vellmoor Doctrine" })).toBeVisible();
    await expect(page.getByText("Course correction")).toBeVisible();
    await expect(page.getByText("Vellmoor OIDC", { exact: true })).toBeVisible();
    await expect(page.getByRole("main").getByRole("link", { name: "Fleet" })).toHaveAttribute("href", "/");
  });
});

test.describe("clouds", () => {
  const token = "dop_v1_" + "e2e0123456789abcdef".repeat(3);

  test("an account is validated, added and removed, and its token never comes back", async ({ page }) => {
    await page.goto(base() + "/clouds/");
    await expect(page.getByRole("heading", { name: "Public Clouds" })).toBeVisible();
    const seeded = page.locator("[data-account]");
    await expect(seeded).toHaveCount(2);
    // Only an account added from the console can be removed from it.
    await expect(page.locator('[data-account="fennaworks-do"]').getByRole("button", { name: "Remove this account" })).toBeVisible();
    await expect(page.locator('[data-account="fennaworks-aws"]').getByRole("button", { name: "Remove this account" })).toHaveCount(0);

    await page.getByRole("button", { name: "Add account" }).click();
    const form = page.getByRole("region", { name: "Connect DigitalOcean" });
    await form.getByLabel("Account label").fill("e2e-staging");
    await form.getByLabel("API token").fill(token);
    await form.getByRole("button", { name: "Validate" }).click();
    await expect(form.getByText(/^✓ Valid · \d droplet\(s\) · operator@fennaworks\.net$/)).toBeVisible();
    // A check is about the token it was made for.
    await form.getByLabel("API token").press("End");
    await form.getByLabel("API token").press("Backspace");
    await expect(form.getByText(/✓ Valid/)).toHaveCount(0);
    await form.getByLabel("API token").fill(token);

    await form.getByRole("button", { name: "Add account" }).click();
    await expect(page.getByText(/^Added e2e-staging — \d droplet\(s\)$/)).toBeVisible();
    await expect(form).toHaveCount(0);
    const added = page.locator('[data-account="e2e-staging"]');
    await expect(added).toBeVisible();
    await expect(page.locator("section", { hasText: "Instances" }).getByText(/^e2e-staging-/).first()).toBeVisible();

    // The same label again, in another case, is refused and the form stays.
    await page.getByRole("button", { name: "Add account" }).click();
    await form.getByLabel("Account label").fill("E2E-Staging");
    await form.getByLabel("API token").fill(token);
    await form.getByRole("button", { name: "Add account" }).click();
    await expect(page.getByText(/already exists/)).toBeVisible();
    await expect(form).toBeVisible();
    await form.getByRole("button", { name: "Cancel" }).click();

    const answers = async () =>
      page.evaluate(async () => {
        const paths = ["/api/clouds/accounts", "/api/clouds/cyber", "/api/clouds/health", "/api/vms", "/api/health"];
        return (await Promise.all(paths.map(async (p) => (await fetch(p)).text()))).join("\n");
      });
    expect(await answers()).toContain("e2e-staging");
    expect(await answers()).not.toContain(token);

    await added.getByRole("button", { name: "Remove this account" }).click();
    await expect(page.getByText("Removed e2e-staging")).toBeVisible();
    await expect(added).toHaveCount(0);
    await expect(page.locator("section", { hasText: "Instances" }).getByText(/^e2e-staging-/)).toHaveCount(0);
    expect(await answers()).not.toContain(token);
  });
});

test.describe("mobile", () => {
  for (const role of ["provider", "scanner"] as const) {
    test(`mobile.html sends a share request as the ${role}`, async ({ page }) => {
      await page.goto(base() + "/mobile.html");
      if (role === "scanner") await page.getByRole("button", { name: "iPhone scanner" }).click();
      await expect(page.getByRole("heading", { name: role === "scanner" ? "Wi-Fi scan request" : "Wi-Fi share approval" })).toBeVisible();
      await page.getByLabel("Vellmoor API").fill(base() + "/");
      const send = page.getByRole("button", { name: role === "scanner" ? "Request scan approval" : "Request share approval" });
      const answer = page.waitForResponse((r) => r.url() === base() + "/api/mobile/wifi-share-requests" && r.request().method() === "POST");
      await send.click();
      const sent = (await answer).request().postDataJSON();
      expect(sent.request_role).toBe(role);
      expect(sent.target_host).toBe("GL-XE3000");
      expect(sent.provider_device).toBe(role === "scanner" ? "Android Thermal" : null);
      await expect(page.getByText("Approved in Wendmark", { exact: true })).toBeVisible();
      await expect(page.locator("#pill")).toHaveText("paired");
      await expect(page.locator("#audit")).toContainText(/^audit wsr-\d{6} · /);
      // The base is kept for the next visit, and the operator can see what was asked.
      expect(await page.evaluate(() => localStorage.getItem("vellmoorMobileApiBase"))).toBe(base() + "/");
      const kept = await readJson<{ requests: { request: { request_role: string; device_name: string } }[] }>(page, "/api/mobile/wifi-share-requests");
      expect(kept.requests[0].request).toMatchObject({ request_role: role, device_name: sent.device_name });
    });
  }

  test("/mobile/ is the framed page, without the console's header, and sends to its own host", async ({ page }) => {
    await page.goto(base() + "/mobile/");
    await expect(page.locator("body")).toHaveClass(/vellmoor-mobile-route/);
    await expect(page.locator("header[data-vellmoor-titlebar-drag]")).toBeHidden();
    await expect(page.locator("html")).not.toHaveAttribute("data-vellmoor-standalone");
    await page.getByLabel("Wi-Fi SSID").fill("Not-Shared");
    await page.getByRole("button", { name: "Request share approval" }).click();
    await expect(page.getByText(/is not one of the fleet's shareable networks/)).toBeVisible();
    await expect(page.getByText(/^audit wsr-\d{6} · /)).toBeVisible();
    await page.getByLabel("Wi-Fi SSID").fill("");
    await expect(page.getByRole("button", { name: "Request share approval" })).toBeDisabled();
  });
});
