// The shell's bridge object. It exists only when the page is hosted by the
// desktop shell; everywhere else these calls fail quietly for the caller.

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export type ShellEventHandler<T = unknown> = (event: ShellEvent<T>) => void;
export type Unlisten = () => void;

export interface VellmoorBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen?(event: string, handler: ShellEventHandler<never>): Promise<Unlisten>;
  __deliver?(event: string, payload: unknown): void;
}

declare global {
  interface Window {
    __VELLMOOR__?: VellmoorBridge;
  }
}

export function hasBridge(): boolean {
  return typeof window !== "undefined" && typeof window.__VELLMOOR__ === "object" && window.__VELLMOOR__ !== null;
}

const NO_SHELL = "not running inside the Vellmoor shell";

export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  if (!hasBridge()) return Promise.reject(new Error(NO_SHELL));
  try {
    return window.__VELLMOOR__!.invoke(cmd, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}

/**
 * Registers for a shell event. The bridge object keeps the handlers: its
 * `listen` asks the shell with "plugin:event|listen" and, once granted,
 * adds the handler; the shell's `__deliver(event, payload)` then calls
 * every handler with `{ event, payload }`. Rejects when the shell refuses
 * (pages the shell does not trust hold no event grant).
 */
export async function listen<T = unknown>(event: string, handler: ShellEventHandler<T>): Promise<Unlisten> {
  if (!hasBridge()) throw new Error(NO_SHELL);
  const bridge = window.__VELLMOOR__!;
  if (typeof bridge.listen !== "function") throw new Error("the shell bridge cannot deliver events");
  return bridge.listen(event, handler as ShellEventHandler<never>);
}
