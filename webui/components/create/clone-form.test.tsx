import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { SWRConfig } from "swr";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CloneForm } from "./clone-form";

const push = vi.fn();
vi.mock("next/navigation", () => ({ useRouter: () => ({ push }) }));

const wrapper = ({ children }: { children: ReactNode }) => (
  <SWRConfig value={{ provider: () => new Map(), dedupingInterval: 0 }}>{children}</SWRConfig>
);

const TEMPLATES = [
  { id: "ubuntu", label: "Ubuntu 24.04", summary: "LTS", source_vm: "tpl-ubuntu-24.04" },
  { id: "fedora", label: "Fedora 42", summary: "Latest", source_vm: "tpl-fedora-42" },
];

let clones: unknown[] = [];
let cloneReply: { status: number; body: string } = { status: 201, body: '{"name":"docs01"}' };

beforeEach(() => {
  clones = [];
  push.mockReset();
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init?: RequestInit) => {
      if (url === "/api/templates") return new Response(JSON.stringify(TEMPLATES));
      if (url === "/api/clones") {
        clones.push(JSON.parse(String(init?.body)));
        return new Response(cloneReply.body, { status: cloneReply.status });
      }
      return new Response("not found", { status: 404 });
    }),
  );
});
afterEach(() => vi.unstubAllGlobals());

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

describe("the clone form", () => {
  it("takes the stored defaults, keeps a RAM size that is not a choice, and hands over to the new VM", async () => {
    localStorage.setItem("ambrel-prefs", JSON.stringify({ defaultRamGb: 12, defaultOsId: "fedora", defaultUsername: "ops" }));
    render(<CloneForm />, { wrapper });
    await screen.findByRole("button", { name: /Fedora 42/, pressed: true });
    expect(screen.getByRole("group", { name: "RAM" }).querySelector('[aria-pressed="true"]')).toBeNull();
    expect(screen.getByRole("button", { name: "8", pressed: true })).toBeInTheDocument();
    expect(screen.getByLabelText("Login user")).toHaveValue("ops");

    type("Name", "docs01");
    // The line shows as soon as a template and a valid name are there, the password still missing.
    expect(screen.getByText(/Will clone/)).toHaveTextContent("Will clone tpl-fedora-42 → docs01, 8 vCPU, 12 GiB RAM.");
    expect(screen.getByRole("button", { name: "Create VM" })).toBeDisabled();
    type("Password", "1234567");
    expect(screen.getByText("At least 8 characters.")).toBeInTheDocument();
    type("Password", "12345678");
    type("Confirm password", "12345678");
    fireEvent.click(screen.getByRole("button", { name: "Create VM" }));
    await waitFor(() => expect(push).toHaveBeenCalledWith("/vm?name=docs01&fresh=1"));
    expect(clones).toEqual([
      { source: "tpl-fedora-42", name: "docs01", username: "ops", password: "12345678", ram_mb: 12288, vcpus: 8, role: "" },
    ]);
    expect(screen.getByRole("button", { name: "Creating…" })).toBeDisabled();
  });

  it("keeps every typed value after a refusal and shows the host's whole reply", async () => {
    cloneReply = { status: 409, body: "a VM named web already exists\nchoose another name" };
    render(<CloneForm />, { wrapper });
    await screen.findByRole("button", { name: /Ubuntu 24.04/, pressed: true });
    type("Name", "web");
    type("Password", "long enough");
    type("Confirm password", "long enough");
    fireEvent.click(screen.getByRole("button", { name: "Create VM" }));
    const error = await screen.findByRole("alert");
    expect(error.textContent).toBe("POST /api/clones -> 409: a VM named web already exists\nchoose another name");
    expect(screen.getByLabelText("Name")).toHaveValue("web");
    expect(screen.getByLabelText("Password")).toHaveValue("long enough");
    expect(screen.getByLabelText("Confirm password")).toHaveValue("long enough");
    expect(screen.getByRole("button", { name: "Create VM" })).toBeEnabled();
    expect(push).not.toHaveBeenCalled();
    cloneReply = { status: 201, body: '{"name":"docs01"}' };
  });
});
