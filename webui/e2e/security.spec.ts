import { expect, test, type Page } from "@playwright/test";

const base = () => process.env.VELLMOOR_E2E_BASE!;
const onHostApi = () => process.env.VELLMOOR_E2E_SERVER_KIND === "host-api";

const calib = (page: Page) => page.evaluate(async () => (await fetch("/api/security/calib", { cache: "no-store" })).json());

test.describe("the Security page", () => {
  test.skip(() => !onHostApi(), "needs the host API in demo mode");
  test.describe.configure({ mode: "serial" });

  test.beforeEach(async ({ page }) => {
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.goto(base() + "/security/");
    await expect(page.getByRole("heading", { name: "Vellmoor Security", level: 1 })).toBeVisible();
  });

  test("disarms and arms again", async ({ page }) => {
    const toggle = page.getByRole("button", { name: /^(Armed|Disarmed)$/ });
    await expect(toggle).toHaveText("Armed");
    await toggle.click();
    await expect(toggle).toHaveText("Disarmed");
    expect((await calib(page)).armed).toBe(false);
    await expect(page.locator('[data-tile="Status"]')).toContainText("disarmed", { timeout: 20_000 });
    await toggle.click();
    await expect(toggle).toHaveText("Armed");
    expect((await calib(page)).armed).toBe(true);
  });

  test("changes the audio capture mode", async ({ page }) => {
    const select = page.getByRole("combobox", { name: "Audio capture mode (applies to VM speech-to-text)" });
    await select.selectOption("vad-continuous");
    await expect.poll(async () => (await calib(page)).audio_mode).toBe("vad-continuous");
    await select.selectOption("event-only");
    await expect.poll(async () => (await calib(page)).audio_mode).toBe("event-only");
  });

  test("calibrates, nudges the camera and shows its position", async ({ page }) => {
    const bar = page.getByRole("region", { name: "Door camera calibration" });
    await bar.getByRole("button", { name: "center" }).click();
    await expect(bar).toContainText("pan 0 · tilt 0");
    await expect(bar.getByRole("status")).toHaveText("manual control — returns to patrol in a few seconds");

    const frames: string[] = [];
    page.on("request", (r) => {
      if (r.url().includes("/api/security/preview.jpg?t=")) frames.push(r.url());
    });
    await bar.getByRole("button", { name: "Calibrate (alarms paused)" }).click();
    await expect(bar.getByRole("button", { name: "Stop calibrating (re-arm)" })).toBeVisible();
    // A fresh frame each second while calibrating.
    await expect.poll(() => new Set(frames).size, { timeout: 5_000 }).toBeGreaterThanOrEqual(2);
    expect((await calib(page)).calibrating).toBe(true);

    await bar.getByRole("button", { name: "right" }).click();
    await expect(bar).toContainText("pan 17000");
    const zoom = (await calib(page)).ptz.zoom as number;
    await bar.getByRole("button", { name: "zoom in" }).click();
    await expect(bar).toContainText(`zoom ${Math.min(zoom + 10, 400)}`);
    await bar.getByRole("button", { name: "Save door preset" }).click();
    await expect(bar).toContainText("preset saved");
    await bar.getByRole("button", { name: "center" }).click();
    await expect(bar).toContainText("pan 0 ·");

    await bar.getByRole("button", { name: "Stop calibrating (re-arm)" }).click();
    await expect(bar.getByRole("button", { name: "Calibrate (alarms paused)" })).toBeVisible();
    expect((await calib(page)).calibrating).toBe(false);
    await expect(bar.getByRole("status")).toBeHidden({ timeout: 8_000 });
  });

  test("adds an RTSP camera with a login, lists it without the login, and removes it", async ({ page }) => {
    const password = "e2e-camera-secret-51";
    const sent: string[] = [];
    page.on("request", (r) => {
      if (r.url().endsWith("/api/security/cameras/add")) sent.push(r.postData() ?? "");
    });
    await page.getByRole("button", { name: "Add camera" }).first().click();
    const form = page.getByRole("form", { name: "Add camera" });
    await expect(form.getByLabel("Type", { exact: true })).toHaveValue("rtsp");
    await form.getByLabel("Name", { exact: true }).fill("E2E porch");
    await form.getByLabel("RTSP URL").fill("rtsp://192.168.1.90:554/stream1");
    await form.getByLabel("Username (optional)").fill("admin");
    await form.getByLabel("Password (optional)").fill(password);
    await form.getByRole("button", { name: "Add camera" }).click();

    await expect(form).toBeHidden();
    const card = page.locator("li[data-camera]").filter({ hasText: "E2E porch" });
    await expect(card).toBeVisible();
    await expect(card).toContainText("running · RTSP stream · 192.168.1.90");
    expect(sent).toHaveLength(1);
    expect(JSON.parse(sent[0])).toEqual({ type: "rtsp", name: "E2E porch", url: "rtsp://192.168.1.90:554/stream1", username: "admin", password });

    const list = await page.evaluate(async () => (await fetch("/api/security/cameras", { cache: "no-store" })).text());
    expect(list).toContain("E2E porch");
    expect(list).not.toContain(password);
    expect(list).not.toContain("admin");
    await expect(page.locator("body")).not.toContainText(password);

    // The form opens empty again: the login did not stay in the page.
    await page.getByRole("button", { name: "Add camera" }).first().click();
    await expect(form.getByLabel("Password (optional)")).toHaveValue("");
    await expect(form.getByLabel("Username (optional)")).toHaveValue("");
    await page.getByRole("button", { name: "Cancel add" }).click();

    page.once("dialog", (d) => {
      expect(d.message()).toBe('Remove camera "E2E porch"?');
      void d.accept();
    });
    await card.getByRole("button", { name: "Remove camera E2E porch" }).click();
    await expect(card).toHaveCount(0);
  });

  test("shows a refused camera's reason under the form and keeps the input", async ({ page }) => {
    await page.getByRole("button", { name: "Add camera" }).first().click();
    const form = page.getByRole("form", { name: "Add camera" });
    await form.getByLabel("Type", { exact: true }).selectOption("onvif");
    await form.getByLabel("Name", { exact: true }).fill("Wrong scheme");
    await form.getByLabel("Device URL (http://host[:port])").fill("ftp://192.168.1.50");
    await form.getByRole("button", { name: "Add camera" }).click();
    await expect(form.getByRole("alert")).toHaveText("url must start with http:// or https://");
    await expect(form.getByLabel("Name", { exact: true })).toHaveValue("Wrong scheme");
  });

  test("opens an event with its frames and plays its audio", async ({ page }) => {
    const card = page.locator("li[data-event]").filter({ has: page.getByLabel("has audio") }).filter({ hasText: "Unknown visitor" }).first();
    await expect(card).toBeVisible();
    await card.getByRole("button").click();
    const dialog = page.getByRole("dialog");
    await expect(dialog).toBeVisible();
    await expect(dialog).toContainText("Unknown visitor");
    await expect(dialog).toContainText("“Hi, parcel for the house, I'll leave it by the door.”");
    await expect(dialog.getByRole("img", { name: "event", exact: true })).toBeVisible();
    await expect(dialog.getByRole("img", { name: "frame_1.jpg" })).toBeVisible();
    const loaded = await dialog.getByRole("img", { name: "event", exact: true }).evaluate((img: HTMLImageElement) => img.decode().then(() => img.naturalWidth));
    expect(loaded).toBe(640);

    const audio = dialog.locator("audio");
    const played = await audio.evaluate(async (el: HTMLAudioElement) => {
      el.muted = true;
      await el.play();
      await new Promise((r) => setTimeout(r, 300));
      return { time: el.currentTime, duration: el.duration, error: el.error?.code ?? null };
    });
    expect(played.error).toBeNull();
    expect(played.duration).toBeGreaterThan(2);
    expect(played.time).toBeGreaterThan(0);

    await page.keyboard.press("Escape");
    await expect(dialog).toBeHidden();
  });

  test("filters the events", async ({ page }) => {
    await expect(page.locator("li[data-event]").first()).toBeVisible();
    const all = await page.locator("li[data-event]").count();
    await page.getByRole("button", { name: "Alerts only" }).click();
    const alerts = await page.locator("li[data-event]").count();
    expect(alerts).toBeGreaterThan(0);
    expect(alerts).toBeLessThan(all);
    await expect(page.locator("li[data-event]").filter({ hasText: "Owner" })).toHaveCount(0);
    await page.getByRole("button", { name: "People only" }).click();
    await expect(page.locator("li[data-event]").filter({ hasText: "Owner" }).first()).toBeVisible();
  });
});
