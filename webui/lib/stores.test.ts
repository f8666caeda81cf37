import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FAVORITES_CHANGED_EVENT, FAVORITES_KEY, readFavorites, toggleFavorite, useFavorites } from "./favorites";
import { DEFAULT_PREFS, PREFS_CHANGED_EVENT, PREFS_KEY, loadPrefs, savePrefs } from "./prefs";
import { useStickyState } from "./sticky-state";

afterEach(() => vi.restoreAllMocks());

function breakStorage() {
  vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
    throw new Error("SecurityError");
  });
  vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
    throw new Error("QuotaExceededError");
  });
}

describe("favourites", () => {
  it("pins up to six and ignores a seventh until one is unpinned", () => {
    for (let i = 1; i <= 7; i++) toggleFavorite(`vm:${i}`);
    expect(readFavorites()).toEqual(["vm:1", "vm:2", "vm:3", "vm:4", "vm:5", "vm:6"]);
    toggleFavorite("vm:2");
    toggleFavorite("vm:7");
    expect(readFavorites()).toEqual(["vm:1", "vm:3", "vm:4", "vm:5", "vm:6", "vm:7"]);
  });

  it.each([
    ['{"vm:a":true}', []],
    ["not json", []],
    ['["vm:a", 3, null, "ct:h/c"]', ["vm:a", "ct:h/c"]],
    ['["1","2","3","4","5","6","7","8"]', ["1", "2", "3", "4", "5", "6"]],
  ])("reads %s as %o", (stored, expected) => {
    localStorage.setItem(FAVORITES_KEY, stored);
    expect(readFavorites()).toEqual(expected);
  });

  it("announces every change, and every hook follows", () => {
    const announced = vi.fn();
    window.addEventListener(FAVORITES_CHANGED_EVENT, announced);
    const a = renderHook(() => useFavorites());
    const b = renderHook(() => useFavorites());
    expect(a.result.current.hydrated).toBe(true);
    act(() => a.result.current.toggle("vm:web1"));
    expect(announced).toHaveBeenCalledTimes(1);
    expect(b.result.current.favorites).toEqual(["vm:web1"]);
    window.removeEventListener(FAVORITES_CHANGED_EVENT, announced);
  });

  it("follows writes made by another window", () => {
    const { result } = renderHook(() => useFavorites());
    localStorage.setItem(FAVORITES_KEY, JSON.stringify(["vm:1", "vm:2", "vm:3", "vm:4", "vm:5", "vm:6"]));
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: FAVORITES_KEY }));
    });
    expect(result.current.full).toBe(true);
  });

  it("reads storage once per change and listens once, however many stars are mounted", () => {
    const getItem = vi.spyOn(Storage.prototype, "getItem");
    const listen = vi.spyOn(window, "addEventListener");
    const stars = Array.from({ length: 12 }, () => renderHook(() => useFavorites()));
    // One read to render the first star, one as it subscribes; the others share them.
    expect(getItem).toHaveBeenCalledTimes(2);
    expect(listen.mock.calls.map(([type]) => type).sort()).toEqual(["storage", FAVORITES_CHANGED_EVENT].sort());
    getItem.mockClear();
    act(() => toggleFavorite("vm:web1"));
    // One read by the toggle itself, one to refresh the shared list.
    expect(getItem).toHaveBeenCalledTimes(2);
    expect(stars.every((s) => s.result.current.favorites[0] === "vm:web1")).toBe(true);
    expect(new Set(stars.map((s) => s.result.current.favorites)).size).toBe(1);
  });

  it("still announces when storage refuses the write", () => {
    breakStorage();
    const announced = vi.fn();
    window.addEventListener(FAVORITES_CHANGED_EVENT, announced);
    expect(() => toggleFavorite("vm:a")).not.toThrow();
    expect(announced).toHaveBeenCalled();
    expect(readFavorites()).toEqual([]);
    window.removeEventListener(FAVORITES_CHANGED_EVENT, announced);
  });
});

describe("preferences", () => {
  it("lays stored fields over the defaults", () => {
    localStorage.setItem(PREFS_KEY, JSON.stringify({ defaultVcpus: 2 }));
    expect(loadPrefs()).toEqual({ ...DEFAULT_PREFS, defaultVcpus: 2 });
  });

  it.each(["garbage", "[1,2]", "null", "7"])("falls back to the defaults for %s", (stored) => {
    localStorage.setItem(PREFS_KEY, stored);
    expect(loadPrefs()).toEqual(DEFAULT_PREFS);
  });

  it("merges, stores and announces a change", () => {
    localStorage.setItem(PREFS_KEY, JSON.stringify({ defaultRamGb: 4 }));
    const seen = vi.fn();
    window.addEventListener(PREFS_CHANGED_EVENT, seen);
    const merged = savePrefs({ defaultOsId: "fedora" });
    expect(merged).toEqual({ ...DEFAULT_PREFS, defaultRamGb: 4, defaultOsId: "fedora" });
    expect(JSON.parse(localStorage.getItem(PREFS_KEY)!)).toEqual(merged);
    expect((seen.mock.calls[0][0] as CustomEvent).detail).toEqual(merged);
    window.removeEventListener(PREFS_CHANGED_EVENT, seen);
  });

  it("returns and announces the merged preferences when storage is unavailable", () => {
    breakStorage();
    const seen = vi.fn();
    window.addEventListener(PREFS_CHANGED_EVENT, seen);
    expect(loadPrefs()).toEqual(DEFAULT_PREFS);
    const merged = savePrefs({ defaultVcpus: 4 });
    expect(merged).toEqual({ ...DEFAULT_PREFS, defaultVcpus: 4 });
    expect((seen.mock.calls[0][0] as CustomEvent).detail).toEqual(merged);
    window.removeEventListener(PREFS_CHANGED_EVENT, seen);
  });
});

describe("useStickyState", () => {
  it("replaces the initial value with the remembered one and never overwrites it on mount", () => {
    localStorage.setItem("ambrel-ui:vms-view", JSON.stringify("table"));
    const { result } = renderHook(() => useStickyState("vms-view", "cards"));
    expect(result.current[0]).toBe("table");
    expect(localStorage.getItem("ambrel-ui:vms-view")).toBe('"table"');
    act(() => result.current[1]("micro"));
    expect(localStorage.getItem("ambrel-ui:vms-view")).toBe('"micro"');
  });

  it("keeps working in memory when storage fails", () => {
    breakStorage();
    const { result } = renderHook(() => useStickyState("vms-tab", "all"));
    act(() => result.current[1]("favourites"));
    expect(result.current[0]).toBe("favourites");
  });
});
