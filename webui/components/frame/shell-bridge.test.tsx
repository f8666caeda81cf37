import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ShellEventHandler, VellmoorBridge } from "@/lib/bridge";
import { dismissToast, subscribeToasts, type Toast } from "@/lib/toast";
import { titlebarAction } from "./titlebar-drag-handler";
import { TitlebarDragHandler } from "./titlebar-drag-handler";
import { UpdateNotice } from "./update-notice";
import { WindowControls } from "./window-controls";
import { WindowMaxSize, maxWindowSize } from "./window-max-size";

/** A stand-in for the shell's bridge object: answers by command name, refuses the rest. */
function installBridge(answers: Record<string, unknown>, listenable: string[] = []) {
  const handlers = new Map<string, ShellEventHandler<never>>();
  const invoke = vi.fn(async (cmd: string) => {
    if (cmd in answers) {
      const a = answers[cmd];
      return typeof a === "function" ? (a as () => unknown)() : a;
    }
    throw `Command ${cmd} not allowed by ACL`;
  });
  const bridge: VellmoorBridge = {
    invoke,
    listen: vi.fn(async (event: string, handler: ShellEventHandler<never>) => {
      if (!listenable.includes(event)) throw "Command plugin:event|listen not allowed by ACL";
      handlers.set(event, handler);
      return () => handlers.delete(event);
    }),
    __deliver: (event: string, payload: unknown) => handlers.get(event)?.({ event, payload } as never),
  };
  window.__VELLMOOR__ = bridge;
  return { invoke, bridge, handlers };
}

afterEach(() => {
  delete window.__VELLMOOR__;
  document.documentElement.className = "";
});

describe("title bar drag rules", () => {
  const el = (id: string) => document.getElementById(id)!;
  const markup = `<header data-vellmoor-titlebar-drag><span id="space">·</span>
    <button id="btn"><span id="in-btn">b</span></button>
    <a id="link" href="/">l</a>
    <input id="input" />
    <div role="menu"><div id="in-menu">m</div></div>
    <div role="menuitem" id="item">i</div>
    <div data-vellmoor-no-drag><span id="no-drag">n</span></div>
    <div contenteditable="true"><b id="editable">e</b></div>
    <div contenteditable="false"><b id="not-editable">e</b></div>
    <label id="label">l</label><summary id="summary">s</summary><select id="select"></select><textarea id="area"></textarea>
    </header><main><p id="outside">x</p></main>`;
  beforeEach(() => {
    document.body.innerHTML = markup;
  });
  afterEach(() => {
    document.body.innerHTML = "";
  });

  it.each([
    ["empty header space", "space", 0, 1, false, "drag"],
    ["second press of a double-click", "space", 0, 2, false, "toggle-maximize"],
    ["contenteditable=false is plain header", "not-editable", 0, 1, false, "drag"],
    ["secondary button", "space", 2, 1, false, null],
    ["zoomed window", "space", 0, 1, true, null],
    ["inside a button", "in-btn", 0, 1, false, null],
    ["link", "link", 0, 1, false, null],
    ["input", "input", 0, 1, false, null],
    ["label", "label", 0, 1, false, null],
    ["summary", "summary", 0, 1, false, null],
    ["select", "select", 0, 1, false, null],
    ["text area", "area", 0, 1, false, null],
    ["inside a menu", "in-menu", 0, 1, false, null],
    ["menu item", "item", 0, 1, false, null],
    ["no-drag region", "no-drag", 0, 1, false, null],
    ["editable content", "editable", 0, 1, false, null],
    ["outside the title bar", "outside", 0, 1, false, null],
  ] as const)("%s", (_, id, button, clicks, maximized, action) => {
    expect(titlebarAction(el(id), button, clicks, maximized)).toBe(action);
  });
});

describe("TitlebarDragHandler", () => {
  it("installs nothing outside the shell", () => {
    const spy = vi.spyOn(document, "addEventListener");
    render(<TitlebarDragHandler />);
    expect(spy).not.toHaveBeenCalledWith("mousedown", expect.anything(), true);
  });

  it("starts a drag from the header and swallows the press; a refused zoom query changes nothing", async () => {
    const { invoke } = installBridge({ window_start_drag: null });
    render(
      <header data-vellmoor-titlebar-drag="">
        <span data-testid="space">·</span>
        <TitlebarDragHandler />
      </header>,
    );
    await waitFor(() => expect(invoke).toHaveBeenCalledWith("plugin:window|is_maximized", undefined));
    const bubbled = vi.fn();
    document.addEventListener("mousedown", bubbled);
    const press = new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0, detail: 1 });
    screen.getByTestId("space").dispatchEvent(press);
    expect(invoke).toHaveBeenCalledWith("window_start_drag", undefined);
    expect(press.defaultPrevented).toBe(true);
    expect(bubbled).not.toHaveBeenCalled();
    document.removeEventListener("mousedown", bubbled);
  });

  it("does not drag a window that the platform reports zoomed", async () => {
    const { invoke } = installBridge({ "plugin:window|is_maximized": true, window_start_drag: null });
    render(
      <header data-vellmoor-titlebar-drag="">
        <span data-testid="space">·</span>
        <TitlebarDragHandler />
      </header>,
    );
    await act(async () => {});
    screen.getByTestId("space").dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0, detail: 1 }));
    expect(invoke).not.toHaveBeenCalledWith("window_start_drag", undefined);
  });
});

describe("WindowControls", () => {
  it("renders nothing outside the shell", () => {
    const { container } = render(<WindowControls side="left" snapTone="red" />);
    expect(container).toBeEmptyDOMElement();
  });

  it("shows the snapped state and toggles the rail with the rail-toggling class", async () => {
    let snapped = false;
    const { invoke } = installBridge({
      window_is_snapped: () => snapped,
      window_toggle_rail_snap: () => {
        snapped = !snapped;
        return null;
      },
      window_get_maximized: false,
    });
    render(<WindowControls side="left" snapTone="red" className="pr-1" />);
    const snap = await screen.findByRole("button", { name: "Toggle left-snap" });
    expect(snap).toHaveAttribute("aria-pressed", "false");
    expect(snap).toHaveAttribute("title", "Snap to left rail");
    expect(screen.queryByRole("button", { name: "Minimize window" })).toBeNull();

    vi.useFakeTimers({ shouldAdvanceTime: true });
    await userEvent.click(snap);
    expect(invoke).toHaveBeenCalledWith("window_toggle_rail_snap", undefined);
    expect(document.documentElement.classList.contains("rail-toggling")).toBe(true);
    await waitFor(() => expect(snap).toHaveAttribute("aria-pressed", "true"));
    expect(snap).toHaveAttribute("title", "Un-snap (restore previous size)");
    expect(snap.className).toContain("bg-red-500/30");
    vi.advanceTimersByTime(220);
    expect(document.documentElement.classList.contains("rail-toggling")).toBe(false);
    vi.useRealTimers();
  });

  it("keeps its state when the shell refuses every command", async () => {
    installBridge({});
    render(<WindowControls side="right" />);
    const max = await screen.findByRole("button", { name: "Maximize window" });
    await userEvent.click(max);
    await userEvent.click(screen.getByRole("button", { name: "Hide window" }));
    expect(screen.getByRole("button", { name: "Maximize window" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Toggle right-snap" })).toHaveAttribute("aria-pressed", "false");
  });

  it("follows the fullscreen state that the toggle answers", async () => {
    installBridge({ window_get_maximized: false, window_toggle_maximize: true, window_is_snapped: false });
    render(<WindowControls side="left" showMinimize />);
    expect(await screen.findByRole("button", { name: "Minimize window" })).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Maximize window" }));
    expect(await screen.findByRole("button", { name: "Restore window" })).toHaveAttribute("title", "Restore");
  });
});

describe("WindowMaxSize", () => {
  it.each([
    [{ size: { width: 1440, height: 900 }, scaleFactor: 1 }, { width: 1416, height: 800 }],
    [{ size: { width: 2880, height: 1800 }, scaleFactor: 2 }, { width: 1416, height: 800 }],
    [{ size: { width: 1440, height: 900 } }, { width: 1416, height: 800 }],
    [{ size: { width: 1440, height: 100 }, scaleFactor: 1 }, null],
    [{}, null],
  ])("%o → %o", (monitor, size) => expect(maxWindowSize(monitor)).toEqual(size));

  it("caps the window once where the platform calls are allowed", async () => {
    const { invoke } = installBridge({
      "plugin:window|current_monitor": { size: { width: 1440, height: 900 }, scaleFactor: 1 },
      "plugin:window|set_max_size": null,
    });
    render(<WindowMaxSize />);
    await waitFor(() =>
      expect(invoke).toHaveBeenCalledWith("plugin:window|set_max_size", { value: { Logical: { width: 1416, height: 800 } } }),
    );
  });

  it("is silent where they are refused", async () => {
    const { invoke } = installBridge({});
    render(<WindowMaxSize />);
    await waitFor(() => expect(invoke).toHaveBeenCalledWith("plugin:window|current_monitor", undefined));
    expect(invoke).not.toHaveBeenCalledWith("plugin:window|set_max_size", expect.anything());
  });
});

describe("UpdateNotice", () => {
  let shown: Toast[] = [];
  afterEach(() => shown.forEach((t) => dismissToast(t.id)));

  it("announces each offered version once, and the action installs or reports the failure", async () => {
    const unsubscribe = subscribeToasts((list) => (shown = list));
    const { invoke, bridge } = installBridge(
      { updater_install_and_restart: () => Promise.reject("No update available") },
      ["updater:update-available"],
    );
    render(<UpdateNotice />);
    await waitFor(() => expect(bridge.listen).toHaveBeenCalled());
    await act(async () => {
      bridge.__deliver!("updater:update-available", { version: "4.5.0" });
      bridge.__deliver!("updater:update-available", { version: "4.5.0" });
      bridge.__deliver!("updater:update-available", { version: "" });
      bridge.__deliver!("updater:update-available", {});
    });
    expect(shown.map((t) => t.message)).toEqual(["Update 4.5.0 available"]);
    await act(async () => shown[0].action!.run());
    expect(invoke).toHaveBeenCalledWith("updater_install_and_restart", undefined);
    expect(shown.map((t) => t.message)).toEqual([
      "Update 4.5.0 available",
      "Downloading update — Vellmoor restarts when it's ready",
      "Update failed: No update available",
    ]);
    unsubscribe();
  });

  it("stays silent when the shell refuses the listener or is absent", async () => {
    const unsubscribe = subscribeToasts((list) => (shown = list));
    render(<UpdateNotice />);
    const { bridge } = installBridge({});
    render(<UpdateNotice />);
    await waitFor(() => expect(bridge.listen).toHaveBeenCalled());
    expect(shown).toEqual([]);
    unsubscribe();
  });

  it("stops listening when unmounted, even before the shell answered", async () => {
    const { bridge, handlers } = installBridge({}, ["updater:update-available"]);
    const { unmount } = render(<UpdateNotice />);
    unmount();
    await waitFor(() => expect(bridge.listen).toHaveBeenCalled());
    await act(async () => {});
    expect(handlers.size).toBe(0);
  });
});
