import { describe, expect, it, vi } from "vitest";
import { isDarkChoice, themeBootScript } from "./theme";
import { isCurrentPage } from "@/components/frame/nav-items";
import { nextItem } from "./use-menu";
import { clampShift, clampToViewport } from "./use-viewport-clamp";

describe("theme choice", () => {
  const prefers = (scheme: "dark" | "light" | null) => (q: string) => scheme !== null && q.includes(scheme);
  it.each([
    ["light", null, 22, false],
    ["dark", null, 12, true],
    ["system", "dark", 12, true],
    ["system", "light", 22, false],
    ["system", null, 19, true],
    ["system", null, 6, true],
    ["system", null, 7, false],
    ["system", null, 18, false],
    ["bogus", "dark", 22, false],
  ] as const)("%s with preference %s at %s:00 → dark %s", (choice, scheme, hour, dark) => {
    expect(isDarkChoice(choice, prefers(scheme), hour)).toBe(dark);
  });

  function boot() {
    document.documentElement.className = "h-full";
    delete document.documentElement.dataset.themeChoice;
    new Function(themeBootScript)();
  }

  it("applies the stored choice before anything renders", () => {
    localStorage.setItem("ambrel-theme", "dark");
    boot();
    expect(document.documentElement.classList.contains("dark")).toBe(true);
    expect(document.documentElement.classList.contains("h-full")).toBe(true);
    expect(document.documentElement.dataset.themeChoice).toBe("dark");
  });

  it("stays light when nothing is stored or storage throws", () => {
    boot();
    expect(document.documentElement.classList.contains("dark")).toBe(false);
    expect(document.documentElement.dataset.themeChoice).toBe("light");
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(() => boot()).not.toThrow();
    expect(document.documentElement.classList.contains("dark")).toBe(false);
  });
});

describe("viewport clamp", () => {
  it.each([
    ["fits", 100, 300, 1000, 0],
    ["sticks out on the right", 900, 1100, 1000, -108],
    ["sticks out on the left", -50, 150, 1000, 58],
    ["wider than the viewport keeps the left margin", 0, 1200, 1000, 8],
  ])("%s", (_, left, right, width, shift) => {
    expect(clampShift(left, right, width)).toBe(shift);
  });

  it("narrows a popover wider than the viewport and shifts it inside", () => {
    Object.defineProperty(document.documentElement, "clientWidth", { configurable: true, value: 365 });
    const el = document.createElement("div");
    el.style.transform = "translateX(40px)";
    el.getBoundingClientRect = () => ({ left: -55.4, right: 294.6 }) as DOMRect;
    clampToViewport(el);
    expect(el.style.maxWidth).toBe("349px");
    expect(el.style.transform).toBe("translateX(63px)");
  });
});

describe("the current page of a navigation entry", () => {
  it.each<[string | null, string, boolean]>([
    ["/", "/", true],
    ["/networking/", "/networking/", true],
    ["/networking", "/networking/", true],
    ["/networking/", "/networking", true],
    ["/", "/networking/", false],
    ["/networking/", "/", false],
    ["/new/", "/networking/", false],
    [null, "/", false],
  ])("%s against %s → %s", (pathname, href, current) => expect(isCurrentPage(pathname, href)).toBe(current));
});

describe("arrow keys in a menu", () => {
  it.each<[string, number, number, number | null]>([
    ["ArrowDown", -1, 3, 0],
    ["ArrowDown", 0, 3, 1],
    ["ArrowDown", 2, 3, 0],
    ["ArrowUp", -1, 3, 2],
    ["ArrowUp", 0, 3, 2],
    ["Home", 2, 3, 0],
    ["End", 0, 3, 2],
    ["ArrowDown", -1, 0, null],
    ["a", 1, 3, null],
  ])("%s from %s of %s → %s", (key, at, count, next) => expect(nextItem(key, at, count)).toBe(next));
});
