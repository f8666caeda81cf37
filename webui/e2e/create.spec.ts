import { expect, test, type Page } from "@playwright/test";

const base = () => process.env.VELLMOOR_E2E_BASE!;
const onHostApi = () => process.env.VELLMOOR_E2E_SERVER_KIND === "host-api";

interface Vm {
  name: string;
  is_template?: boolean;
}
const fleet = async (page: Page) => (await (await page.request.get(base() + "/api/vms")).json()) as Vm[];

test.describe("creating VMs", () => {
  test.skip(() => !onHostApi(), "needs the host API in demo mode");

  test("a clone from /new opens the new VM, which the dashboard shows within one refresh", async ({ page }) => {
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.goto(base() + "/");
    await expect(page.locator("main [data-vm]").first()).toBeVisible();
    // The "New" menu leads to the form.
    await page.getByRole("button", { name: "New" }).click();
    await page.getByRole("menuitem", { name: "Clone from template" }).click();
    await expect(page).toHaveURL(/\/new\/?$/);

    await expect(page.getByRole("heading", { name: "New VM" })).toBeVisible();
    const picked = page.getByRole("group", { name: "Operating system" }).getByRole("button", { pressed: true });
    await expect(picked).toHaveCount(1);
    const name = `e2e-clone-${Date.now().toString(36)}`;
    await page.getByLabel("Name").fill(name);
    await expect(page.getByText(/Will clone/)).toContainText(`→ ${name}, 8 vCPU, 16 GiB RAM.`);
    await page.getByLabel("Password", { exact: true }).fill("correct horse");
    await page.getByLabel("Confirm password").fill("correct horse");
    await page.getByRole("group", { name: "RAM" }).getByRole("button", { name: "4 GiB", exact: true }).click();
    await page.getByRole("button", { name: "Create VM" }).click();

    await expect(page).toHaveURL(new RegExp(`/vm/?\\?name=${name}&fresh=1$`));
    const made = (await fleet(page)).find((v) => v.name === name);
    expect(made).toBeTruthy();

    await page.goto(base() + "/");
    await expect(page.locator(`main [data-vm="${name}"]`)).toBeVisible({ timeout: 6_000 });
  });

  test("a refused clone keeps every typed value and shows the host's reply", async ({ page }) => {
    await page.goto(base() + "/new/");
    const taken = (await fleet(page)).find((v) => !v.is_template)!.name;
    await page.getByLabel("Name").fill(taken);
    await page.getByLabel("Login user").fill("ops");
    await page.getByLabel("Password", { exact: true }).fill("correct horse");
    await page.getByLabel("Confirm password").fill("correct horse");
    await page.getByLabel("Role / description").fill("docs");
    await page.getByRole("button", { name: "Create VM" }).click();
    await expect(page.locator("main [role=alert]")).toHaveText(`POST /api/clones -> 409: a VM named ${taken} already exists`);
    await expect(page.getByLabel("Name")).toHaveValue(taken);
    await expect(page.getByLabel("Login user")).toHaveValue("ops");
    await expect(page.getByLabel("Password", { exact: true })).toHaveValue("correct horse");
    await expect(page.getByLabel("Confirm password")).toHaveValue("correct horse");
    await expect(page.getByLabel("Role / description")).toHaveValue("docs");
    await expect(page.getByRole("button", { name: "Create VM" })).toBeEnabled();
    await expect(page).toHaveURL(/\/new\/?$/);
  });

  test("import refuses a relative path and a host refusal keeps the form", async ({ page }) => {
    await page.goto(base() + "/import/");
    await expect(page.getByRole("heading", { name: "Import existing image" })).toBeVisible();
    await page.getByLabel("Name").fill("restored");
    await page.getByLabel("Image path").fill("relative.qcow2");
    await expect(page.getByText("Must be an absolute path ending in .qcow2 / .raw / .img.")).toBeVisible();
    await expect(page.getByRole("button", { name: "Import" })).toBeDisabled();
    await page.getByLabel("Image path").fill("/data/disk.IMG");
    await expect(page.getByRole("button", { name: "Import" })).toBeDisabled();

    await page.getByLabel("Image path").fill("/nonexistent/disk.img");
    await page.getByRole("button", { name: "Import" }).click();
    await expect(page.locator("main [role=alert]")).toContainText("POST /api/vms/import -> 400: image_path /nonexistent/disk.img does not exist");
    await expect(page.getByLabel("Image path")).toHaveValue("/nonexistent/disk.img");
    await expect(page.getByLabel("Name")).toHaveValue("restored");
  });

  test("/templates lists the templates by name", async ({ page }) => {
    await page.goto(base() + "/templates/");
    const templates = (await fleet(page))
      .filter((v) => v.is_template)
      .map((v) => v.name)
      .sort((a, b) => a.localeCompare(b));
    await expect(page.locator("main article[data-vm]")).toHaveCount(templates.length);
    expect(await page.locator("main article[data-vm]").evaluateAll((els) => els.map((e) => e.getAttribute("data-vm")))).toEqual(templates);
  });
});
