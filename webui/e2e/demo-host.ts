import { expect, test, type APIRequestContext, type Page } from "@playwright/test";

// Helpers for the suites that operate VMs of the demo host. They work on
// VMs they clone themselves, so the demo fleet the other suites read stays
// as it was.

export const base = () => process.env.VELLMOOR_E2E_BASE!;

/** Skips a suite that needs the host API (a VM to operate, a console socket) when the fixture server stands in. */
export function needsHostApi() {
  test.skip(process.env.VELLMOOR_E2E_SERVER_KIND !== "host-api", "needs the host API in demo mode (build it first)");
}

const api = (path: string) => `${base()}${path}`;

/** A fresh clone of the demo's Ubuntu template, shut off, or running when asked. */
export async function cloneVm(request: APIRequestContext, name: string, { running = false } = {}) {
  await removeVm(request, name);
  const cloned = await request.post(api("/api/clones"), {
    data: { source: "tpl-ubuntu-24.04", name, username: "ops", password: "demo-pass-1", ram_mb: 1024, vcpus: 1 },
  });
  expect(cloned.status(), await cloned.text()).toBe(201);
  if (running) expect((await request.post(api(`/api/vms/${name}/start`))).status()).toBe(200);
}

export async function removeVm(request: APIRequestContext, name: string) {
  await request.post(api(`/api/vms/${name}/destroy`));
  await request.delete(api(`/api/vms/${name}`), { data: { confirm: name } });
}

export async function vmRecord(request: APIRequestContext, name: string): Promise<Record<string, unknown> | null> {
  const r = await request.get(api(`/api/vms/${name}`));
  return r.ok() ? ((await r.json()) as Record<string, unknown>) : null;
}

/** Uncaught exceptions and console errors other than failed requests. */
export function collectErrors(page: Page): string[] {
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(`pageerror: ${e.message}`));
  page.on("console", (m) => {
    if (m.type() === "error" && !m.text().startsWith("Failed to load resource")) errors.push(`console: ${m.text()}`);
  });
  return errors;
}

/** The text on the terminal's screen, one line per row. */
export const terminalText = async (page: Page) =>
  (await page.locator("[data-console-terminal] .xterm-rows > div").allTextContents()).map((r) => r.trimEnd()).join("\n");

/** Waits until the console's screen shows `text`. */
export async function expectOnTerminal(page: Page, text: string | RegExp) {
  if (typeof text === "string") await expect.poll(() => terminalText(page)).toContain(text);
  else await expect.poll(() => terminalText(page)).toMatch(text);
}

/** Types into the terminal as the operator would: focus it, then the keys. */
export async function typeInTerminal(page: Page, text: string) {
  await page.locator("[data-console-terminal] .xterm-helper-textarea").focus();
  await page.keyboard.type(text);
}

/** Logs in on the demo console's prompt and waits for the shell. */
export async function logIn(page: Page, vm: string) {
  await expectOnTerminal(page, `${vm} login:`);
  await typeInTerminal(page, "ops\n");
  await expectOnTerminal(page, "Password:");
  await typeInTerminal(page, "pw\n");
  await expectOnTerminal(page, `ops@${vm}:~$`);
}

/** The frames the page sends on its console sockets, in order. */
export function sentFrames(page: Page): string[] {
  const frames: string[] = [];
  page.on("websocket", (ws) => ws.on("framesent", (f) => frames.push(String(f.payload))));
  return frames;
}

/** Opens the detail page's card group (all cards open and close together). */
export async function openCards(page: Page) {
  const toggle = page.getByRole("button", { name: "Resource history" });
  if ((await toggle.getAttribute("aria-expanded")) !== "true") await toggle.click();
  await expect(toggle).toHaveAttribute("aria-expanded", "true");
}
