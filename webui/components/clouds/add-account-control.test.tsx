import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { SWRConfig } from "swr";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Toaster } from "@/components/frame/toaster";
import { AddAccountControl } from "./add-account-control";

const wrapper = ({ children }: { children: ReactNode }) => (
  <SWRConfig value={{ provider: () => new Map(), dedupingInterval: 0 }}>
    {children}
    <Toaster />
  </SWRConfig>
);

let posts: Array<{ url: string; body: unknown }> = [];
let addReply = { status: 201, body: '{"label":"staging","droplets":2}' };

beforeEach(() => {
  posts = [];
  addReply = { status: 201, body: '{"label":"staging","droplets":2}' };
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init?: RequestInit) => {
      const body = init?.body ? JSON.parse(String(init.body)) : undefined;
      posts.push({ url, body });
      if (url === "/api/clouds/validate") {
        const good = (body as { token: string }).token === "dop_v1_good";
        return new Response(JSON.stringify(good ? { ok: true, droplets: 2, email: "ops@example.org" } : { ok: false, error: "Unable to authenticate you" }));
      }
      if (url === "/api/clouds/accounts") return new Response(addReply.body, { status: addReply.status });
      return new Response("{}");
    }),
  );
});
afterEach(() => vi.unstubAllGlobals());

const type = (label: string | RegExp, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const open = () => {
  render(<AddAccountControl revalidate={[]} />, { wrapper });
  fireEvent.click(screen.getByRole("button", { name: "Add account" }));
};

describe("adding a cloud account", () => {
  it("shows a good token's check until the token changes", async () => {
    open();
    expect(screen.getByRole("button", { name: "Validate" })).toBeDisabled();
    type("API token", "  dop_v1_good ");
    fireEvent.click(screen.getByRole("button", { name: "Validate" }));
    expect(await screen.findByText("✓ Valid · 2 droplet(s) · ops@example.org")).toBeInTheDocument();
    expect(posts[0]).toEqual({ url: "/api/clouds/validate", body: { token: "dop_v1_good" } });
    type("API token", "dop_v1_goo");
    expect(screen.queryByText(/✓ Valid/)).not.toBeInTheDocument();
  });

  it("says a rejected token is rejected", async () => {
    open();
    type("API token", "dop_v1_bad");
    fireEvent.click(screen.getByRole("button", { name: "Validate" }));
    expect(await screen.findByText("Token rejected: Unable to authenticate you")).toBeInTheDocument();
    expect(screen.queryByText(/✓ Valid/)).not.toBeInTheDocument();
  });

  it("sends no SSH user cleared to blanks, then clears and closes the form", async () => {
    open();
    const add = () => screen.getAllByRole("button", { name: "Add account" }).at(-1)!;
    expect(add()).toBeDisabled();
    type("Account label", " staging ");
    type("API token", "dop_v1_good");
    type("SSH user", "   ");
    type(/SSH key path/, "~/.ssh/id_ed25519");
    fireEvent.click(add());
    expect(await screen.findByText("Added staging — 2 droplet(s)")).toBeInTheDocument();
    expect(posts.at(-1)).toEqual({ url: "/api/clouds/accounts", body: { label: "staging", token: "dop_v1_good", ssh_key: "~/.ssh/id_ed25519" } });
    expect(screen.queryByLabelText("API token")).not.toBeInTheDocument();
    // Opened again, it starts afresh.
    fireEvent.click(screen.getByRole("button", { name: "Add account" }));
    expect(screen.getByLabelText("API token")).toHaveValue("");
    expect(screen.getByLabelText("SSH user")).toHaveValue("root");
  });

  it("keeps the form when the host refuses, with the host's words", async () => {
    addReply = { status: 409, body: 'a cloud account labelled "staging" already exists' };
    open();
    type("Account label", "staging");
    type("API token", "dop_v1_good");
    fireEvent.click(screen.getAllByRole("button", { name: "Add account" }).at(-1)!);
    expect(
      await screen.findByText('POST /api/clouds/accounts -> 409: a cloud account labelled "staging" already exists'),
    ).toBeInTheDocument();
    expect(screen.getByLabelText("Account label")).toHaveValue("staging");
    await waitFor(() => expect(screen.getAllByRole("button", { name: "Add account" }).at(-1)).toBeEnabled());
  });

  it("Cancel empties the form", () => {
    open();
    type("Account label", "x");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.click(screen.getByRole("button", { name: "Add account" }));
    expect(screen.getByLabelText("Account label")).toHaveValue("");
  });

  it.each([
    ["Cancel", () => fireEvent.click(screen.getByRole("button", { name: "Cancel" }))],
    ["Escape", () => fireEvent.keyDown(screen.getByLabelText("API token"), { key: "Escape" })],
  ])("the focus goes into the form and back to the opener after %s", (_, close) => {
    open();
    expect(screen.getByLabelText("Account label")).toHaveFocus();
    type("API token", "dop_v1_good");
    close();
    expect(screen.queryByLabelText("API token")).not.toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Add account" })).toHaveFocus();
  });
});
