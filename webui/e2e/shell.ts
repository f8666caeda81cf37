import type { Page } from "@playwright/test";

/** A bridge object like the shell's, recording calls and answering window commands. */
export async function installShell(page: Page) {
  await page.addInitScript(() => {
    const calls: string[] = [];
    const handlers = new Map<string, (e: { event: string; payload: unknown }) => void>();
    const answers: Record<string, unknown> = {
      window_is_snapped: false,
      window_get_maximized: false,
      window_toggle_maximize: true,
      window_start_drag: null,
      window_hide: null,
      window_toggle_rail_snap: null,
    };
    const invoke = (cmd: string) => {
      calls.push(cmd);
      if (cmd === "updater_install_and_restart") return Promise.reject("No update available");
      return cmd in answers ? Promise.resolve(answers[cmd]) : Promise.reject(`Command ${cmd} not allowed by ACL`);
    };
    Object.defineProperty(window, "__VELLMOOR__", {
      value: Object.freeze({
        invoke,
        listen: (event: string, handler: (e: { event: string; payload: unknown }) => void) => {
          calls.push(`listen:${event}`);
          handlers.set(event, handler);
          return Promise.resolve(() => handlers.delete(event));
        },
        __deliver: (event: string, payload: unknown) => handlers.get(event)?.({ event, payload }),
      }),
    });
    (window as unknown as { shellCalls: string[] }).shellCalls = calls;
  });
}

export const shellCalls = (page: Page) => page.evaluate(() => (window as unknown as { shellCalls: string[] }).shellCalls);

/** Delivers a shell event to the page, as the shell does. */
export function deliver(page: Page, event: string, payload: unknown) {
  return page.evaluate(
    ([e, p]) => (window as unknown as { __VELLMOOR__: { __deliver: (e: string, p: unknown) => void } }).__VELLMOOR__.__deliver(e as string, p),
    [event, payload] as const,
  );
}
