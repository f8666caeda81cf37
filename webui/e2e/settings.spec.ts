import { expect, test, type Page } from "@playwright/test";

const base = () => process.env.VELLMOOR_E2E_BASE!;
const onHostApi = () => process.env.VELLMOOR_E2E_SERVER_KIND === "host-api";

const toast = (page: Page, text: string) => page.getByRole("status").filter({ hasText: text });
// The innermost section around the card's title.
const card = (page: Page, title: string) => page.locator("section").filter({ has: page.getByRole("heading", { name: title, exact: true }) }).last();

const CARDS = ["Appearance", "Host startup", "Memory policy", "Defaults for new VMs", "Networking", "Host", "Credentials", "About"];

test.describe("the Settings page", () => {
  test.skip(() => !onHostApi(), "needs the host API in demo mode");
  test.describe.configure({ mode: "serial" });

  test("shows its eight cards in order, with the host's facts", async ({ page }) => {
    await page.goto(base() + "/settings/");
    await expect(page.getByRole("heading", { name: "Settings", level: 1 })).toBeVisible();
    await expect(page.getByRole("heading", { level: 2 })).toHaveText(CARDS);
    await expect(card(page, "Host")).toContainText(/\d+ cores/);
    await expect(card(page, "Host")).toContainText(/GiB used/);
    await expect(card(page, "Networking")).toContainText("10.42.0.0/24");
    await expect(card(page, "About")).toContainText("v0.16.0");
  });

  test("switches the theme at once and keeps it across a reload", async ({ page }) => {
    await page.goto(base() + "/settings/");
    const root = page.locator("html");
    await page.getByRole("button", { name: "Theme: dark" }).click();
    await expect(root).toHaveClass(/\bdark\b/);
    await expect(page.getByRole("button", { name: "Theme: dark" })).toHaveAttribute("aria-pressed", "true");
    await page.reload();
    await expect(root).toHaveClass(/\bdark\b/);
    await expect(root).toHaveAttribute("data-theme-choice", "dark");
    await page.getByRole("button", { name: "Theme: light" }).click();
    await expect(root).not.toHaveClass(/\bdark\b/);
  });

  test("turns start on host boot on and off", async ({ page }) => {
    await page.goto(base() + "/settings/");
    const box = page.getByLabel("Start ambrel on host boot");
    await expect(box).toBeEnabled();
    const was = await box.isChecked();
    await box.click();
    await expect(toast(page, was ? "Won't start on host boot." : "Will start on host boot.")).toBeVisible();
    await expect(box).toBeChecked({ checked: !was });
    await box.click();
    await expect(box).toBeChecked({ checked: was });
  });

  test("saves the memory policy, which the dashboard's host strip then shows", async ({ page }) => {
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.goto(base() + "/settings/");
    const before = await page.evaluate(async () => (await fetch("/api/host/memory-policy")).json());
    const policy = card(page, "Memory policy");
    const cap = policy.getByLabel("Total VM cap (GiB)");
    await expect(cap).toHaveValue(String(Math.round(before.total_vm_cap_mb / 1024)));
    const save = policy.getByRole("button", { name: "Save changes" });
    await expect(save).toBeDisabled();
    await cap.fill("30");
    await policy.getByLabel("Host reserve (GiB)").fill("40");
    await expect(policy).toContainText("Cap (30) + reserve (40) = 70 GiB exceeds host total");
    await policy.getByLabel("Enforcement").selectOption("warn");
    await save.click();
    await expect(toast(page, "Memory policy saved.")).toBeVisible();
    await expect(save).toBeDisabled();
    const saved = await page.evaluate(async () => (await fetch("/api/host/memory-policy")).json());
    expect(saved).toMatchObject({ total_vm_cap_mb: 30720, host_reserve_mb: 40960, enforcement: "warn" });

    await page.goto(base() + "/");
    await expect(page.getByRole("region", { name: "Host" })).toContainText("allocated / 30 cap");

    // Back as it was, for the other suites.
    await page.evaluate(
      (p) =>
        fetch("/api/host/memory-policy", {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify({ total_vm_cap_mb: p.total_vm_cap_mb, host_reserve_mb: p.host_reserve_mb, enforcement: p.enforcement }),
        }),
      before,
    );
  });

  test("keeps the defaults for new VMs, which the New VM form starts with", async ({ page }) => {
    await page.goto(base() + "/settings/");
    const defaults = card(page, "Defaults for new VMs");
    await defaults.getByLabel("vCPUs").fill("4");
    await defaults.getByLabel("Login user").fill("edda");
    await page.goto(base() + "/new/");
    await expect(page.getByLabel("Login user")).toHaveValue("edda");
    await expect(page.getByRole("group", { name: "vCPUs" }).getByRole("button", { name: "4", exact: true })).toHaveAttribute("aria-pressed", "true");

    await page.goto(base() + "/settings/");
    await defaults.getByRole("button", { name: "Reset to defaults" }).click();
    await expect(toast(page, "Defaults reset.")).toBeVisible();
    await expect(defaults.getByLabel("vCPUs")).toHaveValue("8");
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("ambrel-prefs") ?? "null"));
    expect(stored).toEqual({ defaultRamGb: 16, defaultVcpus: 8, defaultOsId: "ubuntu", defaultUsername: "operator" });
  });

  test("adds a credential without ever showing its secret again, then deletes it", async ({ page }) => {
    const secret = "e2e-s3cret-never-shown";
    const answers: string[] = [];
    page.on("response", async (r) => {
      if (new URL(r.url()).pathname.startsWith("/api/")) answers.push(await r.text().catch(() => ""));
    });
    await page.goto(base() + "/settings/");
    const creds = card(page, "Credentials");
    await expect(creds).toContainText("signed in");
    await expect(creds).toContainText("Written to GNOME Keyring + 1Password.");

    await creds.getByLabel("Credential name").fill("e2e-console");
    await creds.getByLabel("Secret").fill(secret);
    await creds.getByRole("button", { name: "Add" }).click();
    await expect(creds.getByLabel("Secret")).toHaveValue("");
    await expect(toast(page, 'Added "e2e-console" — gnome=stored, op=stored')).toBeVisible();
    await expect(creds.getByLabel("Credential name")).toHaveValue("");
    const row = creds.getByRole("listitem").filter({ hasText: "e2e-console" });
    await expect(row).toBeVisible();
    await expect(creds.getByRole("heading", { name: /^Stored \(\d+\)$/ })).toBeVisible();

    page.once("dialog", (d) => void d.accept());
    await row.getByRole("button", { name: "Delete e2e-console from both backends" }).click();
    await expect(toast(page, 'Deleted "e2e-console".')).toBeVisible();
    await expect(row).toHaveCount(0);

    expect(answers.join("\n")).not.toContain(secret);
    expect(await page.content()).not.toContain(secret);
  });
});
