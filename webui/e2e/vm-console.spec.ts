import { expect, test, type Page } from "@playwright/test";
import { readFile } from "node:fs/promises";
import {
  base,
  cloneVm,
  collectErrors,
  expectOnTerminal,
  logIn,
  needsHostApi,
  removeVm,
  sentFrames,
  terminalText,
  typeInTerminal,
} from "./demo-host";

// The serial console against the demo host's simulated one: the session,
// the buffer tools, reconnect, pop-out and the stand-alone page.

test.describe.configure({ mode: "serial" });

const toast = (page: Page, text: string | RegExp) => page.getByRole("status").filter({ hasText: text });
const resizes = (frames: string[]) => frames.filter((f) => f.startsWith('{"type":"resize"'));

test("xterm.js is loaded only where a console is shown", async ({ page }) => {
  needsHostApi();
  const scripts: Array<{ url: string; body: Promise<string> }> = [];
  page.on("response", (r) => {
    if (r.url().endsWith(".js")) scripts.push({ url: r.url(), body: r.text().catch(() => "") });
  });
  const terminalCode = async () => {
    const found: string[] = [];
    for (const s of scripts) if ((await s.body).includes("xterm-helper-textarea")) found.push(s.url);
    scripts.length = 0;
    return found;
  };

  for (const route of ["/", "/settings/", "/console/", "/vm/?name=analytics-worker"]) {
    await page.goto(base() + route);
    await page.waitForLoadState("networkidle");
    expect(await terminalCode(), route).toEqual([]);
  }
  await page.goto(base() + "/vm/?name=web-frontend");
  await expectOnTerminal(page, "web-frontend login:");
  const loaded = await terminalCode();
  expect(loaded).toHaveLength(1);
  // Its own chunk, not the page's.
  expect(loaded[0]).not.toMatch(/\/app\//);
});

test.describe("in the detail page", () => {
  test.beforeEach(() => needsHostApi());

  test("starts a session, hides the host's greeting and echoes what is typed", async ({ page }) => {
    const errors = collectErrors(page);
    const frames = sentFrames(page);
    const received: string[] = [];
    page.on("websocket", (ws) => ws.on("framereceived", (f) => received.push(String(f.payload))));
    await page.goto(base() + "/vm/?name=web-frontend");
    await expectOnTerminal(page, "web-frontend login:");
    // The greeting came, and was not shown.
    expect(received[0]).toBe("Connected to domain 'web-frontend'\r\nEscape character is ^] (Ctrl + ])\r\n");
    expect(await terminalText(page)).not.toContain("Connected to domain");
    expect(await terminalText(page)).not.toContain("Escape character");
    // First the terminal's size, then the wake-up.
    await expect.poll(() => frames.slice(0, 2)).toEqual([expect.stringMatching(/^\{"type":"resize","cols":\d+,"rows":\d+\}$/), "\x03\r\f"]);
    await expect(page.locator("[data-console-terminal] .xterm-helper-textarea")).toBeFocused();

    await logIn(page, "web-frontend");
    await typeInTerminal(page, "echo 6x7\n");
    await expect.poll(async () => (await terminalText(page)).split("echo 6x7").length - 1).toBe(2);

    // Tab is the guest's; Shift+Tab takes the focus back out to the page.
    await page.keyboard.press("Tab");
    await expect(page.locator("[data-console-terminal] .xterm-helper-textarea")).toBeFocused();
    await page.keyboard.press("Shift+Tab");
    await expect(page.getByRole("button", { name: "Pop out" })).toBeFocused();
    expect(errors).toEqual([]);
  });

  test("copies the last lines and exports the buffer", async ({ page, context }) => {
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    await page.goto(base() + "/vm/?name=web-frontend");
    await logIn(page, "web-frontend");
    await typeInTerminal(page, "uptime\n");
    await expectOnTerminal(page, /uptime\s+uptime/);

    await page.getByRole("button", { name: "Copy 100" }).click();
    await expect(toast(page, /^Copied last \d+ lines to clipboard\.$/)).toBeVisible();
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    expect(copied.split("\n").at(-1)).toBe("ops@web-frontend:~$");
    expect(copied).not.toMatch(/\n\n/);

    const download = page.waitForEvent("download");
    await page.getByRole("button", { name: "Export" }).click();
    const file = await download;
    expect(file.suggestedFilename()).toMatch(/^web-frontend-console-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z\.log$/);
    const text = await readFile((await file.path())!, "utf8");
    expect(text.endsWith("\n")).toBe(true);
    expect(text).toContain("ops@web-frontend:~$ uptime");
    const lines = text.slice(0, -1).split("\n").length;
    await expect(toast(page, `Exported ${lines} lines to your downloads.`)).toBeVisible();

    // Cleared, the buffer has nothing to copy or export.
    await page.getByRole("button", { name: "Clear" }).click();
    await expect.poll(() => terminalText(page)).toMatch(/^\s*ops@web-frontend:~\$\s*$/);
  });

  test("an empty buffer is said so and nothing is downloaded", async ({ page }) => {
    // A console that never answers: the terminal stays empty.
    await page.routeWebSocket(/\/api\/vms\/.*\/console$/, () => {});
    await page.goto(base() + "/vm/?name=web-frontend");
    await expect(page.locator("[data-console-terminal] .xterm-rows")).toBeAttached();
    let downloads = 0;
    page.on("download", () => downloads++);
    await page.getByRole("button", { name: "Export" }).click();
    await expect(toast(page, "Console buffer is empty.")).toBeVisible();
    await page.getByRole("button", { name: "Copy 100" }).click();
    await expect(toast(page, "Console buffer is empty.")).toHaveCount(2);
    expect(downloads).toBe(0);
  });

  test("the host closing the socket shows [disconnected]; Reconnect starts a new terminal", async ({ page }) => {
    let server: { close: () => Promise<void> } | null = null;
    let sockets = 0;
    await page.routeWebSocket(/\/api\/vms\/.*\/console$/, (ws) => {
      sockets++;
      const upstream = ws.connectToServer();
      server = { close: () => upstream.close({ code: 1000, reason: "the console was closed by the host" }) };
    });
    await page.goto(base() + "/vm/?name=web-frontend");
    await logIn(page, "web-frontend");
    await typeInTerminal(page, "echo before\n");
    await expectOnTerminal(page, "echo before");

    await server!.close();
    await expect(page.getByText("Console disconnected.")).toBeVisible();
    await expectOnTerminal(page, "[disconnected]");
    // Typing into a closed console goes nowhere.
    await typeInTerminal(page, "lost");

    await page.getByRole("button", { name: "Reconnect" }).click();
    await expect(page.getByText("Console disconnected.")).toBeHidden();
    await expectOnTerminal(page, "web-frontend login:");
    expect(sockets).toBe(2);
    const text = await terminalText(page);
    expect(text).not.toContain("echo before");
    expect(text).not.toContain("[disconnected]");
  });

  test("the wheel scrolls the terminal's buffer, never the page", async ({ page }) => {
    await page.setViewportSize({ width: 1280, height: 700 });
    await page.goto(base() + "/vm/?name=web-frontend");
    await logIn(page, "web-frontend");
    for (let i = 0; i < 30; i++) await typeInTerminal(page, `line${i}\n`);
    await expectOnTerminal(page, "line29");
    const topRow = () => page.locator("[data-console-terminal] .xterm-rows > div").first().textContent();
    await page.evaluate(() => window.scrollTo(0, 120));
    const scrolled = await page.evaluate(() => window.scrollY);
    const box = (await page.locator("[data-console-frame]").boundingBox())!;
    await page.mouse.move(box.x + 100, box.y + 60);
    const before = await topRow();
    await page.mouse.wheel(0, -400);
    await expect.poll(topRow).not.toBe(before);
    // On past the buffer's top: the page still stays where it was.
    for (let i = 0; i < 5; i++) await page.mouse.wheel(0, -2000);
    await page.waitForTimeout(200);
    expect(await page.evaluate(() => window.scrollY)).toBe(scrolled);
  });

  test("pops out over the window, follows its size, and Escape brings it back", async ({ page }) => {
    await page.setViewportSize({ width: 1280, height: 900 });
    const frames = sentFrames(page);
    await page.goto(base() + "/vm/?name=web-frontend");
    await expectOnTerminal(page, "web-frontend login:");
    const frame = page.locator("[data-console-frame]");

    await page.getByRole("button", { name: "Pop out" }).click();
    await expect(frame).toHaveAttribute("data-popped-out", "true");
    expect(await frame.boundingBox()).toEqual({ x: 0, y: 0, width: 1280, height: 900 });
    await expect(page.getByRole("button", { name: "Close", exact: true })).toBeVisible();
    await expect(page.getByRole("button", { name: "Close pop-out console" })).toBeVisible();

    // One resize message per change of size.
    await expect.poll(() => resizes(frames).length).toBeGreaterThan(1);
    await page.waitForTimeout(300);
    const before = resizes(frames).length;
    await page.setViewportSize({ width: 1000, height: 700 });
    await expect.poll(() => resizes(frames).length).toBe(before + 1);
    await page.setViewportSize({ width: 900, height: 600 });
    await expect.poll(() => resizes(frames).length).toBe(before + 2);
    await page.waitForTimeout(300);
    expect(resizes(frames).length).toBe(before + 2);
    const last = JSON.parse(resizes(frames).at(-1)!);
    expect(last.cols).toBeGreaterThan(40);

    await page.keyboard.press("Escape");
    await expect(frame).not.toHaveAttribute("data-popped-out");
    await expect(page.getByRole("button", { name: "Pop out" })).toBeVisible();
    // Escape ended the mode; the guest did not get it.
    expect(frames.filter((f) => f === "\x1b")).toEqual([]);

    await page.getByRole("button", { name: "Pop out" }).click();
    await page.getByRole("button", { name: "Close pop-out console" }).click();
    await expect(frame).not.toHaveAttribute("data-popped-out");
  });
});

test.describe("the stand-alone page", () => {
  test("without a name: says so and opens no socket", async ({ page }) => {
    let sockets = 0;
    page.on("websocket", () => sockets++);
    await page.goto(base() + "/console/");
    await expect(page.getByText("No VM specified.")).toBeVisible();
    await expect(page).toHaveTitle("console · vellmoor");
    await page.waitForTimeout(300);
    expect(sockets).toBe(0);
  });

  test("with a name: the whole window, its IP to copy, and its title", async ({ page, context, request }) => {
    needsHostApi();
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    await page.setViewportSize({ width: 900, height: 600 });
    await page.goto(base() + "/console/?name=web-frontend");
    await expect(page).toHaveTitle("web-frontend · vellmoor");
    await expectOnTerminal(page, "web-frontend login:");
    const ip = ((await (await request.get(base() + "/api/vms/web-frontend")).json()) as { ip: string }).ip;
    const copy = page.getByRole("button", { name: `copy ${ip}` });
    await expect(copy).toHaveAttribute("title", `Copy ${ip} to clipboard (for SSH)`);
    await copy.click();
    await expect(toast(page, `Copied ${ip} to clipboard.`)).toBeVisible();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(ip);
    await expect(page.getByRole("button", { name: "close", exact: true })).toBeVisible();
    // The console fills the window below its top line, without a scroll bar.
    const box = (await page.locator("[data-console-frame]").boundingBox())!;
    expect(box.y + box.height).toBeLessThanOrEqual(600);
    expect(box.height).toBeGreaterThan(500);
    expect(await page.evaluate(() => document.scrollingElement!.scrollHeight)).toBeLessThanOrEqual(600);
  });

  test("an address not known yet reads as pending", async ({ page, request }) => {
    needsHostApi();
    await cloneVm(request, "e2e-noip");
    await page.goto(base() + "/console/?name=e2e-noip");
    const pending = page.getByRole("button", { name: "ip pending…" });
    await expect(pending).toBeDisabled();
    await expect(pending).toHaveAttribute("title", "IP not yet known — guest agent reports it shortly after boot");
    await expect(page.getByText("Console disconnected.")).toBeVisible();
    await removeVm(request, "e2e-noip");
  });
});
