import { expect, test, type Page } from "@playwright/test";
import {
  base,
  cloneVm,
  collectErrors,
  expectOnTerminal,
  logIn,
  needsHostApi,
  openCards,
  removeVm,
  sentFrames,
  vmRecord,
} from "./demo-host";

// "/vm" against the demo host: every action goes to the host and is checked
// there, on VMs these tests clone for themselves.

test.describe.configure({ mode: "serial" });

const stateOf = (page: Page) => page.locator("main header [data-state]");
const toast = (page: Page, text: string) => page.getByRole("status").filter({ hasText: text });

/** Answers the next browser confirmation, after checking its text. */
function answerConfirm(page: Page, expected: string, accept: boolean) {
  page.once("dialog", async (d) => {
    expect(d.message()).toBe(expected);
    await (accept ? d.accept() : d.dismiss());
  });
}

test("without a name: says so and reads nothing", async ({ page }) => {
  const reads: string[] = [];
  page.on("request", (r) => {
    if (r.url().includes("/api/vms")) reads.push(r.url());
  });
  await page.goto(base() + "/vm/");
  await expect(page.getByText("No VM specified.")).toBeVisible();
  await expect(page.getByRole("link", { name: "Back to all VMs" })).toHaveAttribute("href", "/");
  expect(reads).toEqual([]);
});

test("an unknown VM: the read's error and the way back", async ({ page }) => {
  needsHostApi();
  await page.goto(base() + "/vm/?name=no-such-vm");
  await expect(page.getByText(/^Error: GET \/api\/vms\/no-such-vm -> 404/)).toBeVisible();
  await expect(page.getByRole("link", { name: "Back to all VMs" })).toBeVisible();
});

test.describe("on a VM of its own", () => {
  test.beforeEach(() => needsHostApi());

  test("power actions ask first, report in toasts and follow the state", async ({ page, request }) => {
    const vm = "e2e-power";
    await cloneVm(request, vm);
    const errors = collectErrors(page);
    await page.goto(`${base()}/vm/?name=${vm}`);
    await expect(stateOf(page)).toHaveText("shut-off");
    await expect(page.getByText("VM is shut-off. Start it to attach a console.")).toBeVisible();

    await page.getByRole("button", { name: "Start" }).click();
    await expect(stateOf(page)).toHaveText("running");

    answerConfirm(page, `Pause "${vm}"?\n\nFreezes vCPUs and IO. Resume to continue.`, false);
    await page.getByRole("button", { name: "Pause" }).click();
    await expect(page.getByRole("button", { name: "Pause" })).toBeEnabled();
    expect((await vmRecord(request, vm))?.state).toBe("running");

    answerConfirm(page, `Pause "${vm}"?\n\nFreezes vCPUs and IO. Resume to continue.`, true);
    await page.getByRole("button", { name: "Pause" }).click();
    await expect(toast(page, `${vm}: paused.`)).toBeVisible();
    await expect(stateOf(page)).toHaveText("paused");

    await page.getByRole("button", { name: "Resume" }).click();
    await expect(stateOf(page)).toHaveText("running");

    answerConfirm(page, `Reboot "${vm}"?\n\nGuest will restart immediately.`, true);
    await page.getByRole("button", { name: "Reboot" }).click();
    await expect(toast(page, `${vm}: reboot signal sent.`)).toBeVisible();
    await expect(page.getByText("rebooted just now")).toBeVisible();

    // The host refuses what the page still offers: the toast names the action.
    expect((await request.post(`${base()}/api/vms/${vm}/pause`)).status()).toBe(200);
    answerConfirm(page, `Pause "${vm}"?\n\nFreezes vCPUs and IO. Resume to continue.`, true);
    await page.getByRole("button", { name: "Pause" }).click();
    await expect(toast(page, `Pause failed: POST /api/vms/${vm}/pause -> 409`)).toBeVisible();
    await expect(stateOf(page)).toHaveText("paused");

    answerConfirm(page, `Shut down "${vm}"?\n\nSends ACPI; guest may take up to ~60 s to ack.`, true);
    await page.getByRole("button", { name: "Shutdown" }).click();
    await expect(toast(page, `${vm}: shutting down — guest may take up to a minute to ACK.`)).toBeVisible();
    await expect(stateOf(page)).toHaveText("shut-off");
    await expect(page.getByRole("button", { name: "Start" })).toBeVisible();
    expect(errors).toEqual([]);
    await removeVm(request, vm);
  });

  test("notes are saved to the host and shown as the heading", async ({ page, request }) => {
    const vm = "e2e-notes";
    await cloneVm(request, vm);
    await page.goto(`${base()}/vm/?name=${vm}`);
    await expect(page.getByRole("heading", { level: 1 })).toHaveText(vm);

    await page.getByRole("button", { name: "Add notes" }).click();
    const dialog = page.getByRole("dialog", { name: "Notes" });
    await expect(dialog.getByRole("button", { name: "Save" })).toBeDisabled();
    await dialog.getByLabel("Title").fill("Nightly builds");
    await dialog.getByLabel("Description").fill("owned by ops");
    await dialog.getByRole("button", { name: "Save" }).click();
    await expect(dialog).toBeHidden();
    await expect(page.getByRole("heading", { level: 1 })).toHaveText("Nightly builds");
    await expect(page.getByRole("heading", { level: 1 })).toHaveAttribute("title", vm);
    const record = await vmRecord(request, vm);
    expect([record?.title, record?.description]).toEqual(["Nightly builds", "owned by ops"]);

    // Reopened, it starts from the host's values; Escape closes it.
    await page.getByRole("button", { name: "Edit notes" }).click();
    await expect(dialog.getByLabel("Title")).toHaveValue("Nightly builds");
    await expect(dialog.getByLabel("Description")).toHaveValue("owned by ops");
    await dialog.getByLabel("Title").fill("x".repeat(300));
    await dialog.getByRole("button", { name: "Save" }).click();
    await expect(dialog.getByRole("alert")).toContainText("PATCH /api/vms/e2e-notes/meta -> 400");
    await page.keyboard.press("Escape");
    await expect(dialog).toBeHidden();
    await expect(page.getByRole("button", { name: "Edit notes" })).toBeFocused();
    await removeVm(request, vm);
  });

  test("a snapshot is taken, reverted to and deleted from the page", async ({ page, request }) => {
    const vm = "e2e-snap";
    await cloneVm(request, vm, { running: true });
    await page.goto(`${base()}/vm/?name=${vm}`);
    await openCards(page);
    const card = page.locator("section").filter({ has: page.getByRole("heading", { name: "Snapshots" }) });
    await expect(card.getByText("No snapshots yet.")).toBeVisible();

    const take = async (name: string, live: boolean) => {
      await card.getByRole("button", { name: "Take snapshot" }).click();
      await card.getByLabel("Snapshot name").fill(name);
      await card.getByLabel("Snapshot description").fill(`before ${name}`);
      await card.getByLabel("Live (capture memory too)").setChecked(live);
      await card.getByRole("button", { name: "Capture" }).click();
    };

    await card.getByRole("button", { name: "Take snapshot" }).click();
    await card.getByLabel("Snapshot name").fill("pre upgrade");
    await expect(card.getByRole("button", { name: "Capture" })).toBeDisabled();
    await card.getByRole("button", { name: "Cancel" }).click();

    await take("pre-upgrade", true);
    const rows = card.getByRole("list", { name: "Snapshots" }).getByRole("listitem");
    await expect(rows).toHaveCount(1);
    await expect(rows.first()).toContainText("pre-upgrade");
    await expect(rows.first()).toContainText("current");
    await expect(rows.first()).toHaveAttribute("title", /^before pre-upgrade\n/);

    await take("second", false);
    await expect(rows).toHaveCount(2);
    await expect(rows.nth(1)).toContainText("current");
    await expect(rows.nth(0)).not.toContainText("current");

    // A name taken already: the host's refusal in the form, the values kept.
    await take("second", true);
    await expect(card.getByRole("alert")).toContainText("-> 409");
    await expect(card.getByLabel("Snapshot name")).toHaveValue("second");
    await card.getByRole("button", { name: "Cancel" }).click();

    answerConfirm(page, `Revert ${vm} to snapshot "pre-upgrade"? This rolls disk + memory back.`, true);
    await rows.nth(0).getByRole("button", { name: "Revert to this snapshot" }).click();
    await expect(rows.nth(0)).toContainText("current");
    await expect(rows.nth(1)).not.toContainText("current");

    answerConfirm(page, 'Delete snapshot "second"?', true);
    await rows.nth(1).getByRole("button", { name: "Delete snapshot" }).click();
    await expect(rows).toHaveCount(1);
    const listed = (await (await request.get(`${base()}/api/vms/${vm}/snapshots`)).json()) as Array<{ name: string }>;
    expect(listed.map((s) => s.name)).toEqual(["pre-upgrade"]);
    await removeVm(request, vm);
  });

  test("boot policy switches write each field on its own", async ({ page, request }) => {
    const vm = "e2e-policy";
    await cloneVm(request, vm);
    await page.goto(`${base()}/vm/?name=${vm}`);
    await openCards(page);
    for (const [label, field] of [
      ["Auto-start with host", "autostart"],
      ["Restart on crash", "restart_on_crash"],
    ] as const) {
      const toggle = page.getByRole("switch", { name: label });
      await expect(toggle).toHaveAttribute("aria-checked", "false");
      await toggle.click();
      await expect(toggle).toHaveAttribute("aria-checked", "true");
      expect((await vmRecord(request, vm))?.[field]).toBe(true);
    }
    await page.getByRole("switch", { name: "Auto-start with host" }).click();
    await expect(page.getByRole("switch", { name: "Auto-start with host" })).toHaveAttribute("aria-checked", "false");
    const record = await vmRecord(request, vm);
    expect([record?.autostart, record?.restart_on_crash]).toEqual([false, true]);
    await removeVm(request, vm);
  });

  test("deleting a running VM needs its exact name and the force-stop", async ({ page, request }) => {
    const vm = "e2e-delete";
    await cloneVm(request, vm, { running: true });
    await page.goto(`${base()}/vm/?name=${vm}`);
    await openCards(page);
    const zone = page.locator("section").filter({ has: page.getByRole("heading", { name: "Danger zone" }) });
    const input = zone.getByPlaceholder(vm);
    const remove = zone.getByRole("button", { name: "Delete" });

    await input.fill(vm.toUpperCase());
    await expect(remove).toBeDisabled();
    await input.fill(vm);
    await expect(remove).toBeEnabled();

    const force = zone.getByLabel("Force-stop running VM first (data may be inconsistent)");
    await expect(force).toBeChecked();
    await force.uncheck();
    await remove.click();
    await expect(zone.getByRole("alert")).toHaveText("VM is running. Enable force-stop or shut it down first.");
    expect((await vmRecord(request, vm))?.state).toBe("running");

    await force.check();
    await remove.click();
    await expect(page).toHaveURL(base() + "/");
    expect(await vmRecord(request, vm)).toBeNull();
  });

  test("the host agent is installed through the console, or copied when it is not connected", async ({ page, context, request }) => {
    const vm = "e2e-agent";
    await cloneVm(request, vm, { running: true });
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    const frames = sentFrames(page);
    await page.goto(`${base()}/vm/?name=${vm}`);
    const banner = page.locator('[data-agent-banner="install"]');
    await expect(banner).toContainText(`VellMoor Host is missing on ${vm}`);
    await expect(banner).toContainText("New clones auto-install this now; run once for older VMs.");
    await logIn(page, vm);

    await banner.getByRole("button", { name: "Install" }).click();
    const dialog = page.getByRole("dialog", { name: `Install VellMoor Host on ${vm}?` });
    const command = (await dialog.locator("pre").innerText()).trim();
    expect(command).toMatch(/install\.sh/);
    await dialog.getByRole("button", { name: "Copy" }).click();
    await expect(toast(page, "Install command copied. Paste it in the VM's console.")).toBeVisible();
    await expect(dialog.getByRole("button", { name: "Copied" })).toBeVisible();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(command);

    await dialog.getByRole("button", { name: "Run on VM" }).click();
    await expect(toast(page, `Sent install command to ${vm}'s console.`)).toBeVisible();
    await expect(dialog).toBeHidden();
    expect(frames).toContain(`\x1b[200~${command}\x1b[201~\r`);
    await expectOnTerminal(page, `VellMoor Host 2.3.0 installed on ${vm}.`);
    // The status catches up on its next read.
    await page.reload();
    await expect(page.locator("main header [data-state]")).toHaveText("running");
    await expect(page.locator("[data-agent-banner]")).toHaveCount(0);
    await removeVm(request, vm);
  });
});

test.describe("on the demo fleet, read only", () => {
  test.beforeEach(() => needsHostApi());

  test("the history chart: seven day ticks, ranges, offline bands and the uptime summary", async ({ page }) => {
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.goto(base() + "/vm/?name=analytics-worker");
    await openCards(page);
    const chart = page.locator("[data-history-chart]");
    await expect(chart.locator(".recharts-line")).toHaveCount(3);
    const ticks = chart.locator(".recharts-xAxis-tick-labels .recharts-cartesian-axis-tick-value");
    await expect(ticks).toHaveCount(7);
    for (const label of await ticks.allTextContents()) expect(["S", "M", "T", "W", "F"]).toContain(label);
    // It ran a few hours every night and was off otherwise.
    await expect(chart.locator(".recharts-reference-area").first()).toBeVisible();
    await expect(chart.locator(".recharts-label").filter({ hasText: "offline" }).first()).toBeVisible();
    const uptime = page.locator("[data-uptime] > span");
    await expect(uptime.nth(0)).toHaveText(/^online \d+(\.\d)?[hm]$/);
    await expect(uptime.nth(1)).toHaveText(/^offline \d+(\.\d)?[hm]\s*\(\d+%\)$/);
    await expect(page.getByRole("button", { name: "7d" })).toHaveAttribute("aria-pressed", "true");

    await page.getByRole("button", { name: "24h" }).click();
    await expect(page.getByRole("button", { name: "24h" })).toHaveAttribute("aria-pressed", "true");
    await expect(ticks.first()).toHaveText(/^\d\d:\d\d$/);
    await page.getByRole("button", { name: "30d" }).click();
    await expect(ticks.first()).toHaveText(/^[A-Z][a-z]{2} \d{1,2}$/);
  });

  test("a crashed VM offers no power button; a template no boot policy", async ({ page }) => {
    await page.goto(base() + "/vm/?name=batch-etl");
    await expect(page.locator("main header [data-state]")).toHaveText("crashed");
    for (const name of ["Start", "Reboot", "Pause", "Shutdown", "Resume"]) {
      await expect(page.getByRole("button", { name, exact: true })).toHaveCount(0);
    }
    await expect(page.getByText("VM is crashed. Start it to attach a console.")).toBeVisible();

    await page.goto(base() + "/vm/?name=tpl-ubuntu-24.04");
    await expect(page.getByText("template", { exact: true })).toBeVisible();
    await expect(page.getByRole("heading", { name: "Snapshots" })).toBeVisible();
    await expect(page.getByRole("heading", { name: "Boot policy" })).toHaveCount(0);
  });

  test("a cloud instance: the provider link, its card, and only the history", async ({ page }) => {
    await page.goto(base() + "/vm/?name=do-edge-ams3");
    const link = page.getByRole("link", { name: /Open in DO/ });
    await expect(link).toHaveAttribute("target", "_blank");
    await expect(link).toHaveAttribute("rel", "noopener noreferrer");
    await expect(link).toHaveAttribute("title", "Open in DigitalOcean console");
    await expect(page.getByRole("heading", { name: "Cloud instance" })).toBeVisible();
    await expect(page.getByText("Resource logs stream into the same monitor as local VMs · SSH from the Console below.")).toBeVisible();
    await expect(page.getByRole("heading", { name: "Resource history" })).toBeVisible();
    for (const title of ["Snapshots", "Boot policy", "Danger zone"]) {
      await expect(page.getByRole("heading", { name: title })).toHaveCount(0);
    }
    await expect(page.getByRole("button", { name: "Shutdown" })).toHaveCount(0);
    await expect(page.locator("[data-agent-banner]")).toHaveCount(0);
  });

  test("an infrastructure VM: the sidecar card and the agent's update banner", async ({ page }) => {
    await page.goto(base() + "/vm/?name=VELLMOOR-LOGS-001");
    await expect(page.locator('[data-sidecar="healthy"]')).toContainText("sidecar healthy");
    await expect(page.locator('[data-sidecar="healthy"]')).toContainText("fennaworks");
    const banner = page.locator('[data-agent-banner="update"]');
    await expect(banner).toContainText("VellMoor Host update for VELLMOOR-LOGS-001");
    await expect(banner).toContainText("(1.9.4 -> 2.3.0)");
    await banner.getByRole("button", { name: "Update" }).click();
    const dialog = page.getByRole("dialog", { name: "Update VellMoor Host on VELLMOOR-LOGS-001?" });
    await expect(dialog).toContainText("Re-runs the installer (1.9.4 -> 2.3.0).");
    await page.keyboard.press("Escape");
    await expect(dialog).toBeHidden();
    await banner.getByRole("button", { name: "Dismiss" }).click();
    await expect(banner).toHaveCount(0);
  });

  test("Run on VM without a console warns and keeps the dialog", async ({ page }) => {
    await page.goto(base() + "/vm/?name=analytics-worker");
    await page.locator('[data-agent-banner="install"]').getByRole("button", { name: "Install" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByRole("button", { name: "Run on VM" }).click();
    await expect(
      toast(page, "Console isn't connected yet — try Copy + paste, or expand the Console card first."),
    ).toBeVisible();
    await expect(dialog).toBeVisible();
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await expect(dialog).toBeHidden();
  });

  test("a fresh clone gets the first-boot note", async ({ page }) => {
    await page.goto(base() + "/vm/?name=web-frontend&fresh=1");
    await expect(
      page.getByText("web-frontend created. Cloud-init is applying hostname / user / password on first boot — give it ~30–90 s."),
    ).toBeVisible();
  });
});
