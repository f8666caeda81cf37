import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CustomTile } from "@/lib/custom-tiles";
import { CustomTileView } from "./custom-tile";
import { TileDialog } from "./tile-dialog";

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

/** Answers same-origin fetches from a queue of replies. */
function replies(...bodies: Array<string | null>) {
  const fetchMock = vi.fn(async () => {
    const body = bodies.shift();
    if (body === null || body === undefined) throw new TypeError("Failed to fetch");
    return new Response(body, { status: 200 });
  });
  vi.stubGlobal("fetch", fetchMock);
  return fetchMock;
}

const flush = () => act(async () => {});

describe("a custom tile", () => {
  beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: false }));

  it("keeps its last value after a failed read and says how old it is, never 0m", async () => {
    const fetchMock = replies(JSON.stringify({ count: 5 }), null);
    const tile: CustomTile = { id: "t", name: "Builds", kind: "http", target: "/api/x", path: "count", unit: "ok", hint: "last hour", refreshSec: 30 };
    render(<CustomTileView tile={tile} onEdit={() => {}} onRemove={() => {}} />);
    await flush();
    expect(screen.getByText("5")).toBeInTheDocument();
    expect(screen.getByText("ok")).toBeInTheDocument();
    expect(screen.getByText("last hour")).toBeInTheDocument();

    await act(async () => vi.advanceTimersByTime(30_000));
    expect(fetchMock).toHaveBeenCalledTimes(2);
    expect(screen.getByText("5")).toBeInTheDocument();
    expect(screen.getByText("unreachable · last value 1m ago")).toBeInTheDocument();
  });

  it("opens a static tile's web link in a new tab, and never a script URL", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    const { rerender } = render(<CustomTileView tile={{ id: "s", name: "Rack", kind: "static", target: "B12", path: "https://wiki.example/rack", refreshSec: 0 }} />);
    await flush();
    fireEvent.keyDown(screen.getByRole("link", { name: "Rack" }), { key: "Enter" });
    expect(open).toHaveBeenCalledWith("https://wiki.example/rack", "_blank", "noopener,noreferrer");
    await act(async () => rerender(<CustomTileView tile={{ id: "s", name: "Rack", kind: "static", target: "B12", path: "javascript:alert(1)", refreshSec: 0 }} />));
    expect(screen.queryByRole("link")).toBeNull();
  });
});

describe("the tile dialog", () => {
  it("says what is wrong only after the first attempt to save, and saves a valid tile", async () => {
    const onSave = vi.fn();
    render(<TileDialog onSave={onSave} onClose={() => {}} />);
    expect(screen.getByRole("dialog", { name: "Add custom tile" })).toBeInTheDocument();
    expect(screen.getByLabelText("Name")).toHaveFocus();
    expect(screen.getByText("Fill in a source to preview the tile.")).toBeInTheDocument();
    expect(screen.queryByText("Name is required.")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Add tile" }));
    expect(screen.getByText("Name is required.")).toBeInTheDocument();
    expect(screen.getByText("Source URL is required.")).toBeInTheDocument();

    fireEvent.change(screen.getByLabelText("Name"), { target: { value: " Open PRs " } });
    fireEvent.change(screen.getByLabelText("URL"), { target: { value: "ci.example/prs" } });
    expect(screen.getByText("Use an http(s):// URL or a same-origin /path.")).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText("URL"), { target: { value: "https://ci.example/prs" } });
    fireEvent.click(screen.getByRole("button", { name: "Add tile" }));
    expect(onSave).toHaveBeenCalledWith(expect.objectContaining({ name: "Open PRs", kind: "http", target: "https://ci.example/prs", refreshSec: 60 }));
  });

  it("previews half a second after the typing stops, closes on Escape and keeps Tab inside", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: false });
    replies("17");
    const onClose = vi.fn();
    render(<TileDialog onSave={() => {}} onClose={onClose} />);
    fireEvent.change(screen.getByLabelText("URL"), { target: { value: "/api/count" } });
    await act(async () => vi.advanceTimersByTime(499));
    expect(screen.getByText("Fill in a source to preview the tile.")).toBeInTheDocument();
    await act(async () => vi.advanceTimersByTime(1));
    await flush();
    expect(screen.getByText("Tile")).toBeInTheDocument();
    expect(screen.getByText("17")).toBeInTheDocument();

    const save = screen.getByRole("button", { name: "Add tile" });
    save.focus();
    fireEvent.keyDown(save, { key: "Tab" });
    expect(screen.getByLabelText("Name")).toHaveFocus();
    fireEvent.keyDown(screen.getByLabelText("Name"), { key: "Tab", shiftKey: true });
    expect(save).toHaveFocus();

    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).toHaveBeenCalled();
  });
});
