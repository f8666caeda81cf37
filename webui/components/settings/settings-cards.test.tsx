import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { SWRConfig } from "swr";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toast } from "@/lib/toast";
import { AppearanceCard } from "./appearance-card";
import { CredentialsCard } from "./credentials-card";

const wrapper = ({ children }: { children: ReactNode }) => (
  <SWRConfig value={{ provider: () => new Map(), dedupingInterval: 0 }}>{children}</SWRConfig>
);

describe("the Appearance card follows the clock for \"system\" while it is open", () => {
  // A browser that reports neither a dark nor a light preference.
  beforeEach(() => {
    vi.stubGlobal("matchMedia", (query: string) => ({ matches: false, media: query, addEventListener: vi.fn(), removeEventListener: vi.fn() }));
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    document.documentElement.className = "";
  });

  const dark = () => document.documentElement.classList.contains("dark");

  it.each([
    ["system", "2026-03-01T18:59:30", true], // 19:00 comes within the minute: dark
    ["system", "2026-03-01T06:59:30", false], // 07:00: light
    ["light", "2026-03-01T18:59:30", false],
    ["dark", "2026-03-01T06:59:30", true],
  ])("stored %s, from %s, a minute later dark is %s", (stored, start, darkAfter) => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    vi.setSystemTime(new Date(start));
    localStorage.setItem("ambrel-theme", stored);
    render(<AppearanceCard />);
    fireEvent.click(screen.getByRole("button", { name: `Theme: ${stored}` }));
    expect(document.documentElement.dataset.themeChoice).toBe(stored);
    act(() => {
      vi.advanceTimersByTime(60_000);
    });
    expect(dark()).toBe(darkAfter);
  });

  it("stops re-applying once the page is gone", () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    vi.setSystemTime(new Date("2026-03-01T18:59:30"));
    localStorage.setItem("ambrel-theme", "system");
    const { unmount } = render(<AppearanceCard />);
    fireEvent.click(screen.getByRole("button", { name: "Theme: system" }));
    expect(dark()).toBe(false);
    unmount();
    act(() => {
      vi.advanceTimersByTime(120_000);
    });
    expect(dark()).toBe(false);
  });
});

describe("the Credentials card", () => {
  let sent: unknown[] = [];
  let addReply: { status: number; body: string } = { status: 200, body: "" };

  beforeEach(() => {
    sent = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string, init?: RequestInit) => {
        if (url === "/api/credentials/status") {
          return new Response(JSON.stringify({ gnome_keyring: true, onepassword: { installed: true, signed_in: false } }));
        }
        if (url === "/api/credentials" && init?.method === "POST") {
          sent.push(JSON.parse(String(init.body)));
          return new Response(addReply.body, { status: addReply.status });
        }
        if (url === "/api/credentials") return new Response("[]");
        return new Response("not found", { status: 404 });
      }),
    );
  });
  afterEach(() => vi.unstubAllGlobals());

  const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

  it.each([
    ["a good answer", { status: 200, body: '{"name":"qemu","results":{"gnome":"stored","op":"not available"}}' }, ""],
    ["a refusal", { status: 502, body: "keyring: locked" }, "  qemu "], // the rest stays as typed
  ])("clears the secret as the request goes, whatever %s says", async (_, reply, nameAfter) => {
    addReply = reply;
    const said = { ok: vi.spyOn(toast, "ok"), error: vi.spyOn(toast, "error") };
    render(<CredentialsCard />, { wrapper });
    await screen.findByText("Written to GNOME Keyring.");
    type("Credential name", "  qemu ");
    type("Secret", "  s3 cret ");
    type("Notes", "console");
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    expect(screen.getByLabelText("Secret")).toHaveValue("");
    await waitFor(() => expect(sent).toHaveLength(1));
    // The name is trimmed, the secret sent exactly as typed.
    expect(sent[0]).toEqual({ name: "qemu", secret: "  s3 cret ", notes: "console" });
    await waitFor(() => expect(said.ok.mock.calls.length + said.error.mock.calls.length).toBe(1));
    expect(screen.getByLabelText("Credential name")).toHaveValue(nameAfter);
    expect(screen.getByLabelText("Secret")).toHaveValue("");
    if (reply.status === 200) expect(said.ok).toHaveBeenCalledWith('Added "qemu" — gnome=stored, op=not available');
    else expect(said.error).toHaveBeenCalledWith("POST /api/credentials -> 502: keyring: locked");
  });

  it.each([
    ["   ", "secret"],
    ["name", "   "],
  ])("refuses name %j with secret %j and sends nothing", async (name, secret) => {
    const refused = vi.spyOn(toast, "error");
    render(<CredentialsCard />, { wrapper });
    await screen.findByText("Written to GNOME Keyring.");
    type("Credential name", name);
    type("Secret", secret);
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    expect(refused).toHaveBeenCalledWith("Name + secret required.");
    expect(sent).toEqual([]);
    expect(screen.getByLabelText("Secret")).toHaveValue(secret);
  });
});
