import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Pencil, Trash } from "lucide-react";
import { describe, expect, it, vi } from "vitest";
import { Button } from "./button";
import { Card, CardGroup } from "./card";
import { DropdownMenu, MenuItem } from "./dropdown-menu";
import { FavoriteStar } from "./favorite-star";
import { IconButton } from "./icon-button";

function deferred() {
  let resolve!: () => void;
  const promise = new Promise<void>((r) => (resolve = r));
  return { promise, resolve };
}

describe("Button", () => {
  it("is busy while its async handler runs, ignores clicks meanwhile, then calls onClick once", async () => {
    const work = deferred();
    const onAsyncClick = vi.fn(() => work.promise);
    const onClick = vi.fn();
    render(
      <Button icon={Pencil} onAsyncClick={onAsyncClick} onClick={onClick}>
        Rename
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Rename" });
    fireEvent.click(button);
    fireEvent.click(button);
    expect(button).toBeDisabled();
    expect(onAsyncClick).toHaveBeenCalledTimes(1);
    await act(async () => work.resolve());
    expect(button).toBeEnabled();
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});

describe("IconButton", () => {
  it("ignores clicks while busy or disabled and recovers after a failure", async () => {
    const work = deferred();
    const onClick = vi.fn(() => work.promise.then(() => Promise.reject(new Error("x"))));
    const { rerender } = render(<IconButton icon={Trash} label="Delete" onClick={onClick} tone="danger" />);
    const button = screen.getByRole("button", { name: "Delete" });
    expect(button).toHaveAttribute("title", "Delete");
    fireEvent.click(button);
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(1);
    await act(async () => work.resolve());
    expect(button).toBeEnabled();
    rerender(<IconButton icon={Trash} label="Delete" onClick={onClick} disabled />);
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});

describe("DropdownMenu", () => {
  it("toggles on its trigger, closes outside, on Escape and through its entries", async () => {
    const picked = vi.fn();
    render(
      <div>
        <p>outside</p>
        <DropdownMenu trigger={(open) => <button type="button">{open ? "close" : "open"}</button>}>
          {(close) => (
            <MenuItem
              onClick={() => {
                picked();
                close();
              }}
            >
              Rename
            </MenuItem>
          )}
        </DropdownMenu>
      </div>,
    );
    await userEvent.click(screen.getByRole("button", { name: "open" }));
    expect(screen.getByRole("menu")).toBeInTheDocument();
    fireEvent.mouseDown(screen.getByText("outside"));
    expect(screen.queryByRole("menu")).toBeNull();

    await userEvent.click(screen.getByRole("button", { name: "open" }));
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();

    await userEvent.click(screen.getByRole("button", { name: "open" }));
    await userEvent.click(screen.getByRole("menuitem", { name: "Rename" }));
    expect(picked).toHaveBeenCalled();
    expect(screen.queryByRole("menu")).toBeNull();
  });
});

describe("DropdownMenu from the keyboard", () => {
  function Menu() {
    return (
      <DropdownMenu trigger={() => <button type="button">Actions</button>}>
        {(close) => (
          <>
            <MenuItem onClick={close}>Rename</MenuItem>
            <MenuItem onClick={close}>Clone</MenuItem>
            <MenuItem onClick={close}>Delete</MenuItem>
          </>
        )}
      </DropdownMenu>
    );
  }
  const focused = () => document.activeElement?.textContent;

  it("moves with the arrow keys, Home and End, and Escape gives the focus back to the trigger", async () => {
    render(<Menu />);
    await userEvent.tab();
    await userEvent.keyboard("{Enter}");
    expect(focused()).toBe("Rename");
    await userEvent.keyboard("{ArrowDown}");
    expect(focused()).toBe("Clone");
    await userEvent.keyboard("{End}");
    expect(focused()).toBe("Delete");
    await userEvent.keyboard("{ArrowDown}");
    expect(focused()).toBe("Rename");
    await userEvent.keyboard("{ArrowUp}");
    expect(focused()).toBe("Delete");
    await userEvent.keyboard("{Home}");
    expect(focused()).toBe("Rename");
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(focused()).toBe("Actions");
  });

  it("opens on the last item with ArrowUp, and Tab leaves it closed", async () => {
    render(<Menu />);
    await userEvent.tab();
    await userEvent.keyboard("{ArrowUp}");
    expect(focused()).toBe("Delete");
    await userEvent.tab();
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("opened with the mouse, keeps the focus on the trigger until an arrow key", async () => {
    render(<Menu />);
    await userEvent.click(screen.getByRole("button", { name: "Actions" }));
    expect(focused()).toBe("Actions");
    await userEvent.keyboard("{ArrowDown}");
    expect(focused()).toBe("Rename");
  });
});

describe("Card", () => {
  it("toggles from the keyboard through its header button, which tells whether it is expanded", async () => {
    render(
      <Card title="Snapshots" collapsible>
        body
      </Card>,
    );
    const toggle = screen.getByRole("button", { name: "Snapshots" });
    expect(toggle).toHaveAttribute("aria-expanded", "true");
    await userEvent.tab();
    expect(toggle).toHaveFocus();
    await userEvent.keyboard("{Enter}");
    expect(toggle).toHaveAttribute("aria-expanded", "false");
    expect(screen.getByText("body")).toHaveAttribute("aria-hidden", "true");
    await userEvent.keyboard(" ");
    expect(toggle).toHaveAttribute("aria-expanded", "true");
    expect(screen.getByText("body")).not.toHaveAttribute("aria-hidden");
  });

  it("keeps a collapsed card's controls out of the tab order", async () => {
    render(
      <Card title="Danger zone" collapsible defaultCollapsed>
        <input aria-label="Confirm" />
      </Card>,
    );
    await userEvent.tab();
    expect(screen.getByRole("button", { name: "Danger zone" })).toHaveFocus();
    expect(screen.getByLabelText("Confirm").closest("[inert]")).not.toBeNull();
    await userEvent.keyboard("{Enter}");
    expect(screen.getByLabelText("Confirm").closest("[inert]")).toBeNull();
    await userEvent.tab();
    expect(screen.getByLabelText("Confirm")).toHaveFocus();
  });

  it("collapses only when collapsible, and remembers the choice under its sticky key", async () => {
    const { unmount } = render(
      <Card title="Snapshots" description="Point-in-time copies" collapsible stickyKey="snaps" action={<button type="button">Add</button>}>
        body
      </Card>,
    );
    await userEvent.click(screen.getByRole("button", { name: "Add" }));
    expect(screen.getByText("Point-in-time copies")).toBeInTheDocument();
    await userEvent.click(screen.getByText("Snapshots"));
    expect(screen.queryByText("Point-in-time copies")).toBeNull();
    expect(screen.getByText("body")).toHaveAttribute("aria-hidden", "true");
    expect(localStorage.getItem("ambrel-ui:card:snaps")).toBe("true");
    unmount();

    render(
      <Card title="Snapshots" collapsible stickyKey="snaps">
        again
      </Card>,
    );
    expect(screen.getByText("again")).toHaveAttribute("aria-hidden", "true");
  });

  it("ignores the collapsed flag without collapsible", () => {
    render(
      <Card title="Plain" defaultCollapsed>
        visible
      </Card>,
    );
    expect(screen.getByText("visible")).not.toHaveAttribute("aria-hidden");
  });

  it("collapses and expands every card of a group together", async () => {
    render(
      <CardGroup>
        <Card title="One" collapsible>
          first
        </Card>
        <Card title="Two" collapsible>
          second
        </Card>
      </CardGroup>,
    );
    expect(screen.getByText("first")).toHaveAttribute("aria-hidden", "true");
    await userEvent.click(screen.getByText("Two"));
    expect(screen.getByText("first")).not.toHaveAttribute("aria-hidden");
    expect(screen.getByText("second")).not.toHaveAttribute("aria-hidden");
  });
});

describe("FavoriteStar", () => {
  it("refuses a seventh pin with its own label", async () => {
    localStorage.setItem("hypervisor.favorites.v1", JSON.stringify(["1", "2", "3", "4", "5", "6"]));
    render(<FavoriteStar id="vm:seven" />);
    const star = await screen.findByRole("button", { name: "Favorites full — unpin one first" });
    await userEvent.click(star);
    expect(JSON.parse(localStorage.getItem("hypervisor.favorites.v1")!)).toHaveLength(6);
    expect(star).toHaveAttribute("aria-pressed", "false");
  });
});
