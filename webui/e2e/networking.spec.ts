import { expect, test, type Page } from "@playwright/test";

const base = () => process.env.VELLMOOR_E2E_BASE!;
const onHostApi = () => process.env.VELLMOOR_E2E_SERVER_KIND === "host-api";

const toast = (page: Page, text: string) => page.getByRole("status").filter({ hasText: text });
const peers = (page: Page) => page.getByRole("region", { name: "Peers" }).getByRole("article");

/** The demo mesh starts locked in every run of the host; later tests need it open. */
async function unlocked(page: Page) {
  await page.goto(base() + "/networking/");
  await page.evaluate(() => fetch("/api/mesh/unlock-1password", { method: "POST" }));
  await page.reload();
  await expect(peers(page).first()).toBeVisible();
}

test.describe("the Networking page", () => {
  test.skip(() => !onHostApi(), "needs the host API in demo mode");
  test.describe.configure({ mode: "serial" });

  test("asks for the 1Password unlock, then shows the peers online first", async ({ page }) => {
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.goto(base() + "/networking/");
    await expect(page.getByRole("heading", { name: "Networking", level: 1 })).toBeVisible();
    await expect(page.getByText("mesh.fennaworks.net", { exact: true })).toBeVisible();
    await expect(page.getByText("on-prem", { exact: true })).toBeVisible();
    await expect(page.getByRole("button", { name: "Add device" })).toBeEnabled();
    // The DNS strip is there before the unlock: it is the host's own setting.
    await expect(page.getByTitle("Base domain: ts.fennaworks.net · tailnet split-DNS suffix")).toBeVisible();

    const card = page.getByRole("region", { name: "Authorize 1Password CLI" });
    await expect(card).toContainText("(fennaworks account)");
    await card.getByRole("button", { name: "Authorize 1Password" }).click();
    await expect(toast(page, "Authorized — loading mesh peers…")).toBeVisible();
    await expect(card).toHaveCount(0);

    const names = await peers(page).getByRole("heading").allTextContents();
    expect(names.length).toBeGreaterThan(2);
    const online = await peers(page).evaluateAll((cards) => cards.map((c) => c.textContent?.includes("online") ?? false));
    // Every online card comes before every offline one.
    expect(online).toEqual([...online].sort((a, b) => Number(b) - Number(a)));
    const phone = peers(page).filter({ hasText: "edda-iphone" });
    await expect(phone).toContainText("offline");
    await expect(phone).toContainText("last seen 2h ago");
  });

  test("adds a device and copies its install command", async ({ page, context }) => {
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: base() });
    await unlocked(page);
    const invitations = page.getByRole("button", { name: /Active invitations/ });
    const before = Number((await invitations.textContent())!.match(/\((\d+) unused/)![1]);

    await page.getByRole("button", { name: "Add device" }).click();
    const dialog = page.getByRole("dialog", { name: "Add a device to the mesh" });
    await expect(dialog.getByLabel("User")).toHaveValue("1");
    await dialog.getByLabel("User").selectOption({ label: "edda · edda@fennaworks.net" });
    await dialog.getByLabel("Expires in").selectOption({ label: "Never" });
    await dialog.getByLabel(/Reusable/).check();
    await dialog.getByRole("button", { name: "Generate key" }).click();

    const result = page.getByRole("dialog", { name: "Device enrollment key" });
    await expect(result).toContainText("Run this on the new device to join the mesh as edda. Key never expires, reusable.");
    const command = (await result.locator("pre").first().textContent())!;
    expect(command).toMatch(/--login-server=https:\/\/mesh\.fennaworks\.net --authkey=[0-9a-f]{48}$/);
    // The installer runs only when its checksum matches the pinned one.
    expect(command).toMatch(/^f=\$\(mktemp\) && curl -fsSL --proto =https \S+ -o "\$f" && echo '[0-9a-f]{64}  '"\$f" \| sha256sum -c --quiet - && sudo sh "\$f"/);
    await result.getByRole("button", { name: "Copy install command" }).click();
    await expect(toast(page, "Copied install command")).toBeVisible();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(command);
    await result.getByRole("button", { name: "Copy key" }).click();
    await expect(toast(page, "Copied key")).toBeVisible();
    expect(command.endsWith(await page.evaluate(() => navigator.clipboard.readText()))).toBe(true);

    await result.getByRole("button", { name: "Done" }).click();
    await expect(result).toHaveCount(0);
    await expect(invitations).toContainText(`(${before + 1} unused keys)`);
  });

  test("renames a peer, then removes it after asking", async ({ page }) => {
    await unlocked(page);
    const sensor = peers(page).filter({ hasText: "field-sensor" });
    await expect(sensor).toHaveCount(1);

    // Cancelling the prompt sends nothing.
    let asked = "";
    page.once("dialog", (d) => {
      asked = d.message();
      void d.dismiss();
    });
    const writes: string[] = [];
    page.on("request", (r) => {
      if (r.method() !== "GET") writes.push(`${r.method()} ${new URL(r.url()).pathname}`);
    });
    await sensor.getByRole("button", { name: "actions" }).click();
    await page.getByRole("menuitem", { name: "Rename…" }).click();
    expect(asked).toBe('Rename "field-sensor" to:');
    expect(writes).toEqual([]);

    page.once("dialog", (d) => void d.accept("field-probe"));
    await sensor.getByRole("button", { name: "actions" }).click();
    await page.getByRole("menuitem", { name: "Rename…" }).click();
    await expect(toast(page, "Renamed → field-probe")).toBeVisible();
    const probe = peers(page).filter({ has: page.getByRole("heading", { name: "field-probe" }) });
    await expect(probe).toHaveCount(1);

    page.once("dialog", (d) => {
      asked = d.message();
      void d.accept();
    });
    await probe.getByRole("button", { name: "actions" }).click();
    await page.getByRole("menuitem", { name: "Remove from mesh…" }).click();
    await expect(toast(page, "Removed field-probe")).toBeVisible();
    expect(asked).toBe('Remove "field-probe" from the mesh? The device can rejoin via auth or a preauth key.');
    await expect(probe).toHaveCount(0);
    expect(writes.filter((w) => w.startsWith("POST /api/mesh/nodes") || w.startsWith("DELETE"))).toHaveLength(2);
  });

  test("a refused rename says why and keeps the peer", async ({ page }) => {
    await unlocked(page);
    const host = peers(page).filter({ has: page.getByRole("heading", { name: "lighthouse" }) });
    page.once("dialog", (d) => void d.accept("Not A Label"));
    await host.getByRole("button", { name: "actions" }).click();
    await page.getByRole("menuitem", { name: "Rename…" }).click();
    await expect(toast(page, "Rename failed: POST /api/mesh/nodes/2/rename -> 400: name must be")).toBeVisible();
    await expect(host).toHaveCount(1);
  });

  test("revokes an unused key after asking", async ({ page }) => {
    await unlocked(page);
    const toggle = page.getByRole("button", { name: /Active invitations/ });
    await expect(toggle).toHaveAttribute("aria-expanded", "false");
    await toggle.click();
    await expect(toggle).toHaveAttribute("aria-expanded", "true");
    const rows = page.getByRole("table").getByRole("row");
    const keys = (await rows.count()) - 1;
    expect(keys).toBeGreaterThan(0);
    const first = rows.nth(1);
    const user = (await first.getByRole("cell").first().textContent())!;

    let asked = "";
    page.once("dialog", (d) => {
      asked = d.message();
      void d.accept();
    });
    await first.getByRole("button", { name: "Revoke" }).click();
    await expect(toast(page, "Key revoked")).toBeVisible();
    expect(asked).toBe(`Revoke key for ${user}? Devices that haven't enrolled yet won't be able to use it.`);
    await expect(rows).toHaveCount(keys);
  });

  test("works from the keyboard: the dialog keeps the focus and gives it back", async ({ page }) => {
    await page.setViewportSize({ width: 365, height: 800 });
    await unlocked(page);
    const add = page.getByRole("button", { name: "Add device" });
    await add.focus();
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: "Add a device to the mesh" });
    await expect(dialog).toBeVisible();
    await expect(dialog.getByLabel("User")).toBeFocused();
    // Tab goes round inside the dialog.
    for (let i = 0; i < 8; i++) await page.keyboard.press("Tab");
    expect(await dialog.evaluate((d) => d.contains(document.activeElement))).toBe(true);
    await page.keyboard.press("Escape");
    await expect(dialog).toHaveCount(0);
    await expect(add).toBeFocused();

    // Once the key is made, the result has the focus, so Escape still closes.
    await page.keyboard.press("Enter");
    await page.getByRole("dialog", { name: "Add a device to the mesh" }).getByRole("button", { name: "Generate key" }).press("Enter");
    const result = page.getByRole("dialog", { name: "Device enrollment key" });
    await expect(result.getByRole("button", { name: "Copy install command" })).toBeFocused();
    await page.keyboard.press("Escape");
    await expect(result).toHaveCount(0);
    await expect(add).toBeFocused();

    // A peer's actions menu opens and closes from the keyboard too.
    const actions = peers(page).first().getByRole("button", { name: "actions" });
    await actions.focus();
    await page.keyboard.press("Enter");
    await expect(page.getByRole("menuitem", { name: "Copy IPv4" })).toBeVisible();
    await page.keyboard.press("Escape");
    await expect(page.getByRole("menu")).toHaveCount(0);
    await expect(actions).toBeFocused();
  });
});
