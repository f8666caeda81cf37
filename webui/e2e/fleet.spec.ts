import { createServer, type Server } from "node:http";
import { expect, test, type Page } from "@playwright/test";

const base = () => process.env.VELLMOOR_E2E_BASE!;
const onHostApi = () => process.env.VELLMOOR_E2E_SERVER_KIND === "host-api";

interface Vm {
  name: string;
  title?: string;
  is_template?: boolean;
  kind?: string;
  provider?: string;
  category?: string;
  state?: string;
  cold_storage?: boolean;
}

async function fleet(page: Page): Promise<Vm[]> {
  const res = await page.request.get(base() + "/api/vms");
  return (await res.json()) as Vm[];
}

function collectErrors(page: Page): string[] {
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(`pageerror: ${e.message}`));
  page.on("console", (m) => {
    if (m.type() === "error" && !m.text().startsWith("Failed to load resource")) errors.push(`console: ${m.text()}`);
  });
  return errors;
}

const items = (page: Page) => page.locator("main [data-vm]");
const names = (page: Page) => items(page).evaluateAll((els) => els.map((e) => e.getAttribute("data-vm")));

test.describe("fleet dashboard", () => {
  test.skip(() => !onHostApi(), "needs the host API in demo mode");

  test("shows the whole fleet in each view, filters by kind and role, and remembers the choices", async ({ page }) => {
    const errors = collectErrors(page);
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.goto(base() + "/");
    const all = await fleet(page);
    const shown = all.filter((v) => !v.cold_storage);
    await expect(page.getByRole("heading", { name: "VMs", level: 1 })).toBeVisible();

    // Micro, the default: every record, extension VMs first, templates after their divider.
    await expect(items(page)).toHaveCount(shown.length);
    const order = await names(page);
    expect(order[0]).toMatch(/^VELLMOOR-/);
    const firstTemplate = order.findIndex((n) => all.find((v) => v.name === n)?.is_template);
    expect(order.slice(firstTemplate).every((n) => all.find((v) => v.name === n)?.is_template)).toBe(true);
    await expect(page.getByRole("separator", { name: "templates" })).toBeVisible();

    // Table and cards hold the same records (the cards view groups running
    // applications first and leaves stopped ones to the VMs kind).
    await page.getByRole("button", { name: "Table" }).click();
    await expect(page.locator("main [role=listitem][data-vm]")).toHaveCount(shown.length);
    await page.getByRole("button", { name: "Cards" }).click();
    await page.getByRole("button", { name: "VMs", exact: true }).click();
    await expect(page.locator("main article[data-vm]")).toHaveCount(shown.filter((v) => !v.provider && v.kind !== "ct").length);
    await page.getByRole("button", { name: "Micro" }).click();

    // The kind filter, with counts on the tabs that do not move.
    const counts = await page.getByRole("group", { name: "Role" }).innerText();
    await page.getByRole("button", { name: "Clouds" }).click();
    await expect(items(page)).toHaveCount(shown.filter((v) => v.provider === "digitalocean" || v.provider === "aws").length);
    await page.getByRole("button", { name: "CTs" }).click();
    await expect(items(page)).toHaveCount(shown.filter((v) => v.kind === "ct").length);
    expect(await page.getByRole("group", { name: "Role" }).innerText()).toBe(counts);
    await page.getByRole("button", { name: "Both" }).click();

    // The Templates tab shows only templates.
    await page.getByRole("button", { name: /^Templates/ }).click();
    await expect(items(page)).toHaveCount(shown.filter((v) => v.is_template).length);

    // The choices survive a reload.
    await page.getByRole("button", { name: "Table" }).click();
    await page.reload();
    await expect(page.getByRole("button", { name: "Table" })).toHaveAttribute("aria-pressed", "true");
    await expect(page.getByRole("button", { name: /^Templates/ })).toHaveAttribute("aria-pressed", "true");
    expect(await page.evaluate(() => localStorage.getItem("ambrel-ui:vms-view"))).toBe('"table"');
    expect(errors).toEqual([]);
  });

  test("a pinned VM becomes a favourite, and a favourite no longer in the fleet can be unpinned", async ({ page }) => {
    await page.addInitScript(() => {
      if (!sessionStorage.getItem("seeded")) {
        localStorage.setItem("hypervisor.favorites.v1", JSON.stringify(["vm:old-name"]));
        sessionStorage.setItem("seeded", "1");
      }
    });
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.goto(base() + "/");
    const favorites = page.locator("section[aria-labelledby=favorites-heading]");
    const gone = favorites.locator('[data-favorite="vm:old-name"]');
    await expect(gone).toContainText("not in fleet");
    await gone.getByRole("button", { name: "Unpin from favorites" }).click();
    await expect(gone).toHaveCount(0);
    await expect(favorites.getByText(/Favorites — tap the/)).toBeVisible();

    const [first] = await fleet(page);
    const tile = page.locator(`main [data-vm="${first.name}"]`).first();
    await tile.hover();
    await tile.getByRole("button", { name: "Pin to favorites" }).click();
    const pinned = favorites.locator(`[data-favorite="vm:${first.name}"]`);
    await expect(pinned.getByRole("link")).toHaveAttribute("href", /.+/);
    await expect(favorites.getByText(/Favorites — tap the/)).toHaveCount(0);
    expect(await page.evaluate(() => localStorage.getItem("hypervisor.favorites.v1"))).toBe(JSON.stringify([`vm:${first.name}`]));
  });

  test("a custom tile is added with a preview, edited, and removed", async ({ page }) => {
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.goto(base() + "/");
    const [first] = await fleet(page);

    await page.getByRole("button", { name: "Add metric tile" }).click();
    const dialog = page.getByRole("dialog", { name: "Add custom tile" });
    await dialog.getByLabel("Name").fill("First VM");
    await dialog.getByLabel("URL").fill("/api/vms");
    await dialog.getByLabel(/JSON key/).fill("0.name");
    await expect(dialog.locator("[data-tile-preview]")).toContainText(first.name);
    await dialog.getByRole("button", { name: "Add tile" }).click();
    await expect(dialog).toHaveCount(0);
    const tile = page.locator("[data-custom-tile]");
    await expect(tile).toContainText("First VM");
    await expect(tile.locator("[data-tile-value]")).toHaveText(first.name);

    await tile.hover();
    await tile.getByRole("button", { name: "Edit First VM" }).click();
    const edit = page.getByRole("dialog", { name: "Edit custom tile" });
    await expect(edit.locator("[data-tile-preview]")).toContainText(first.name);
    await edit.getByLabel(/JSON key/).fill("0");
    await edit.getByRole("button", { name: "Save tile" }).click();
    await expect(tile).toContainText("unreachable");
    await expect(tile.getByTitle("path resolves to an object; point at a scalar")).toBeVisible();
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("hypervisor.customTiles.v1") ?? "[]"));
    expect(stored).toEqual([expect.objectContaining({ name: "First VM", kind: "http", target: "/api/vms", path: "0", refreshSec: 60 })]);

    page.once("dialog", (d) => {
      expect(d.message()).toBe('Remove the "First VM" tile?');
      void d.accept();
    });
    await tile.hover();
    await tile.getByRole("button", { name: "Remove First VM" }).click();
    await expect(tile).toHaveCount(0);
    expect(await page.evaluate(() => localStorage.getItem("hypervisor.customTiles.v1"))).toBe("[]");
  });

  test.describe("a tile on another origin", () => {
    let metric: Server;
    let metricUrl = "";
    const direct: string[] = [];
    test.beforeAll(async () => {
      metric = createServer((req, res) => {
        direct.push(req.url ?? "");
        res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify({ data: { count: 42 } }));
      });
      await new Promise<void>((r) => metric.listen(0, "127.0.0.1", r));
      const address = metric.address();
      metricUrl = `http://localhost:${typeof address === "object" && address ? address.port : 0}/metric?x=1&y=2`;
    });
    test.afterAll(() => new Promise<void>((r) => metric.close(() => r())));

    test("is read through the host's probe, never by the browser", async ({ page }) => {
      await page.addInitScript((url) => {
        localStorage.setItem(
          "hypervisor.customTiles.v1",
          JSON.stringify([{ id: "ci", name: "CI queue", kind: "http", target: url, path: "data.count", refreshSec: 0 }]),
        );
      }, metricUrl);
      const foreign: string[] = [];
      page.on("request", (r) => {
        if (r.url().startsWith(metricUrl.slice(0, metricUrl.indexOf("/metric")))) foreign.push(r.url());
      });
      const probe = page.waitForRequest((r) => r.url().includes("/api/custom/probe"));
      await page.goto(base() + "/");
      const url = new URL((await probe).url());
      expect(url.search).toBe(`?url=${encodeURIComponent(metricUrl)}&path=${encodeURIComponent("data.count")}`);
      await expect(page.locator("[data-custom-tile=ci] [data-tile-value]")).toHaveText("42");
      expect(foreign).toEqual([]);
      expect(direct).toContain("/metric?x=1&y=2");
    });
  });

  test("works from the keyboard: the New menu, and the tile dialog that gives the focus back", async ({ page }) => {
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.goto(base() + "/");
    await expect(page.locator("main [data-vm]").first()).toBeVisible();
    const add = page.getByRole("button", { name: "Add metric tile" });
    await add.focus();
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: "Add custom tile" });
    await expect(dialog.getByLabel("Name")).toBeFocused();
    await page.keyboard.type("Note");
    await page.keyboard.press("Shift+Tab");
    await expect(dialog.getByRole("button", { name: "Add tile" })).toBeFocused();
    await page.keyboard.press("Tab");
    await expect(dialog.getByLabel("Name")).toBeFocused();
    await page.keyboard.press("Escape");
    await expect(dialog).toHaveCount(0);
    await expect(add).toBeFocused();

    await page.getByRole("button", { name: "Install VellMoor Host" }).focus();
    await page.keyboard.press("Tab");
    await expect(page.getByRole("button", { name: "New" })).toBeFocused();
    await page.keyboard.press("Enter");
    await expect(page.getByRole("menuitem", { name: "Clone from template" })).toBeFocused();
    await page.keyboard.press("ArrowDown");
    await expect(page.getByRole("menuitem", { name: "Import qcow2 / raw" })).toBeFocused();
    await page.keyboard.press("Enter");
    await expect(page).toHaveURL(/\/import\/?$/);
  });

  test("stored tiles that are not a list read as none, and nothing breaks", async ({ page }) => {
    const errors = collectErrors(page);
    await page.addInitScript(() => localStorage.setItem("hypervisor.customTiles.v1", '{"not":"a list"}'));
    await page.goto(base() + "/");
    await expect(page.getByText(/Favorites — tap the/)).toBeVisible();
    await expect(page.locator("[data-custom-tile]")).toHaveCount(0);
    await expect(page.locator("[data-page-failed]")).toHaveCount(0);
    expect(errors).toEqual([]);
  });
});
