import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { dismissToast, subscribeToasts, toast, useToasts, type Toast } from "./toast";

let shown: Toast[] = [];
let unsubscribe: () => void;

beforeEach(() => {
  vi.useFakeTimers();
  unsubscribe = subscribeToasts((list) => (shown = list));
});

afterEach(() => {
  for (const t of shown) dismissToast(t.id);
  unsubscribe();
  vi.useRealTimers();
});

describe("toasts", () => {
  it("shows one sticky toast per message but repeats ordinary ones", () => {
    const action = { label: "Go", run: () => {} };
    toast.sticky("Update 4.5.0 available", action);
    toast.sticky("Update 4.5.0 available", action);
    toast.info("saved");
    toast.info("saved");
    expect(shown.map((t) => t.message)).toEqual(["Update 4.5.0 available", "saved", "saved"]);
    expect(shown[0]).toMatchObject({ tone: "info", sticky: true });
  });

  it("gives every toast a new, growing id", () => {
    toast.ok("a");
    toast.warn("b");
    const [a, b] = shown;
    expect(b.id).toBeGreaterThan(a.id);
  });

  it("removes ordinary toasts after 3.5 s, errors after 6 s, sticky ones never", () => {
    toast.ok("ok");
    toast.error("bad");
    toast.sticky("stays", { label: "x", run: () => {} });
    vi.advanceTimersByTime(3499);
    expect(shown.map((t) => t.message)).toEqual(["ok", "bad", "stays"]);
    vi.advanceTimersByTime(1);
    expect(shown.map((t) => t.message)).toEqual(["bad", "stays"]);
    vi.advanceTimersByTime(2500);
    expect(shown.map((t) => t.message)).toEqual(["stays"]);
    vi.advanceTimersByTime(600_000);
    expect(shown.map((t) => t.message)).toEqual(["stays"]);
  });

  it("lets a dismissed sticky message be shown again", () => {
    const id = toast.sticky("again", { label: "x", run: () => {} })!;
    dismissToast(id);
    toast.sticky("again", { label: "x", run: () => {} });
    expect(shown.filter((t) => t.message === "again")).toHaveLength(1);
  });

  it("hands subscribers copies, not the shared list", () => {
    toast.info("one");
    shown.push({ id: -1, message: "intruder", tone: "ok" });
    toast.info("two");
    expect(shown.map((t) => t.message)).toEqual(["one", "two"]);
  });

  it("keeps one snapshot between changes for the component that shows them", () => {
    const { result, rerender } = renderHook(() => useToasts());
    act(() => void toast.warn("disk low"));
    const first = result.current;
    rerender();
    expect(result.current).toBe(first);
    expect(first.map((t) => t.message)).toEqual(["disk low"]);
    act(() => vi.advanceTimersByTime(3500));
    expect(result.current).toEqual([]);
  });
});
