import { useSyncExternalStore } from "react";

export type ToastTone = "ok" | "info" | "warn" | "error";

export interface ToastAction {
  label: string;
  run: () => void;
}

export interface Toast {
  id: number;
  message: string;
  tone: ToastTone;
  sticky?: boolean;
  action?: ToastAction;
}

type Subscriber = (toasts: Toast[]) => void;
type Listener = () => void;

const LIFETIME_MS: Record<ToastTone, number> = { ok: 3500, info: 3500, warn: 3500, error: 6000 };

// Every change replaces the array, so the current one doubles as the cached
// snapshot that `useToasts` hands to React.
let toasts: readonly Toast[] = [];
let nextId = 1;
const listeners = new Set<Listener>();
const NO_TOASTS: readonly Toast[] = [];

function publish(next: Toast[]): void {
  toasts = next;
  for (const changed of listeners) changed();
}

export function dismissToast(id: number): void {
  if (toasts.some((t) => t.id === id)) publish(toasts.filter((t) => t.id !== id));
}

function push(message: string, tone: ToastTone): number {
  const id = nextId++;
  publish([...toasts, { id, message, tone }]);
  setTimeout(() => dismissToast(id), LIFETIME_MS[tone]);
  return id;
}

export const toast = {
  ok: (message: string) => push(message, "ok"),
  info: (message: string) => push(message, "info"),
  warn: (message: string) => push(message, "warn"),
  error: (message: string) => push(message, "error"),
  /** Stays until dismissed; a second call with the same message adds nothing. */
  sticky: (message: string, action: ToastAction): number | undefined => {
    if (toasts.some((t) => t.sticky && t.message === message)) return undefined;
    const id = nextId++;
    publish([...toasts, { id, message, tone: "info", sticky: true, action }]);
    return id;
  },
};

function subscribe(changed: Listener): () => void {
  listeners.add(changed);
  return () => {
    listeners.delete(changed);
  };
}

/** Calls `notify` at once and after every change, each time with a copy of the list. */
export function subscribeToasts(notify: Subscriber): () => void {
  notify([...toasts]);
  return subscribe(() => notify([...toasts]));
}

/** The toasts on screen, for the component that shows them. */
export function useToasts(): readonly Toast[] {
  return useSyncExternalStore(subscribe, () => toasts, () => NO_TOASTS);
}
