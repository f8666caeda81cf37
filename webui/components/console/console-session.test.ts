import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ConsoleSession, type ConsoleStatus, type TerminalModules } from "./console-session";

// A console session against a fake terminal, socket and size observer: what
// it sends, what it writes, and that nothing happens after it ended.

class FakeTerminal {
  static last: FakeTerminal;
  cols = 80;
  rows = 24;
  written: string[] = [];
  disposed = false;
  focused = false;
  private onInput: (d: string) => void = () => {};
  constructor() {
    FakeTerminal.last = this;
  }
  loadAddon() {}
  attachCustomKeyEventHandler() {}
  open() {}
  focus() {
    this.focused = true;
  }
  write(s: string) {
    if (this.disposed) throw new Error("written after dispose");
    this.written.push(s);
  }
  onData(cb: (d: string) => void) {
    this.onInput = cb;
  }
  type(d: string) {
    this.onInput(d);
  }
  reset() {}
  clear() {}
  dispose() {
    this.disposed = true;
  }
}

class FakeFit {
  fit() {
    FakeTerminal.last.cols = 100;
    FakeTerminal.last.rows = 30;
  }
}

class FakeSocket {
  readyState: number = WebSocket.CONNECTING;
  sent: string[] = [];
  closed = false;
  onopen: (() => void) | null = null;
  onmessage: ((e: { data: unknown }) => void) | null = null;
  onclose: (() => void) | null = null;
  send(d: string) {
    this.sent.push(d);
  }
  close() {
    this.closed = true;
    this.readyState = WebSocket.CLOSED;
  }
  open() {
    this.readyState = WebSocket.OPEN;
    this.onopen?.();
  }
  hostCloses() {
    this.readyState = WebSocket.CLOSED;
    this.onclose?.();
  }
}

let observed: ((size: { width: number; height: number }) => void) | null = null;

beforeEach(() => {
  vi.useFakeTimers();
  observed = null;
  vi.stubGlobal(
    "ResizeObserver",
    class {
      constructor(private cb: ResizeObserverCallback) {}
      observe() {
        observed = ({ width, height }) => this.cb([{ contentRect: { width, height } } as ResizeObserverEntry], this as never);
      }
      disconnect() {
        observed = null;
      }
    },
  );
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

async function started() {
  const socket = new FakeSocket();
  const statuses: ConsoleStatus[] = [];
  const urls: string[] = [];
  const session = new ConsoleSession({
    vm: "web 1",
    container: () => document.body,
    onStatus: (s) => statuses.push(s),
    load: async () => ({ Terminal: FakeTerminal, FitAddon: FakeFit }) as unknown as TerminalModules,
    openSocket: (url) => {
      urls.push(url);
      return socket as unknown as WebSocket;
    },
  });
  await session.start();
  return { session, socket, statuses, urls, terminal: FakeTerminal.last };
}

describe("a console session", () => {
  it("sends its size on open, then the wake-up 80 ms later", async () => {
    const { socket, statuses, urls, terminal } = await started();
    expect(urls).toEqual([`ws://${location.host}/api/vms/web%201/console`]);
    expect(statuses).toEqual(["connecting"]);
    socket.open();
    expect(statuses).toEqual(["connecting", "open"]);
    expect(socket.sent).toEqual(['{"type":"resize","cols":100,"rows":30}']);
    expect(terminal.focused).toBe(true);
    vi.advanceTimersByTime(79);
    expect(socket.sent).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(socket.sent[1]).toBe("\x03\r\f");
  });

  it.each([
    ["keys typed", (s: ConsoleSession, t: FakeTerminal) => t.type("ops\r")],
    ["a command run", (s: ConsoleSession) => s.runCommand("uptime")],
  ])("sends no wake-up after %s before it was due: its Ctrl-C would cancel them", async (_, act) => {
    const { session, socket, terminal } = await started();
    socket.open();
    vi.advanceTimersByTime(40);
    act(session, terminal);
    vi.advanceTimersByTime(100);
    expect(socket.sent.slice(1)).toHaveLength(1);
    expect(socket.sent).not.toContain("\x03\r\f");
  });

  it("hides the greeting, writes the guest's output, and ignores frames that are not text", async () => {
    const { socket, terminal } = await started();
    socket.open();
    socket.onmessage!({ data: "Connected to domain 'web 1'\r\nEscape character is ^] (Ctrl + ])\r\n" });
    socket.onmessage!({ data: new ArrayBuffer(4) });
    socket.onmessage!({ data: "\r\nDebian GNU/Linux 12 web1 ttyS0\r\n" });
    expect(terminal.written).toEqual(["\r\nDebian GNU/Linux 12 web1 ttyS0\r\n"]);
  });

  it("sends typing while open and drops it otherwise", async () => {
    const { session, socket, terminal } = await started();
    terminal.type("early");
    expect(session.runCommand("ls")).toBe(false);
    socket.open();
    terminal.type("ls\r");
    expect(session.runCommand("echo hi")).toBe(true);
    socket.hostCloses();
    terminal.type("late");
    expect(session.runCommand("late")).toBe(false);
    expect(socket.sent.slice(1)).toEqual(["ls\r", "\x1b[200~echo hi\x1b[201~\r"]);
  });

  it("says [disconnected] when the host closes", async () => {
    const { socket, statuses, terminal } = await started();
    socket.open();
    socket.hostCloses();
    expect(statuses.at(-1)).toBe("closed");
    expect(terminal.written.at(-1)).toBe("\r\n\x1b[90m[disconnected]\x1b[0m\r\n");
  });

  it("sends a resize only when the container's size changes", async () => {
    const { socket } = await started();
    observed!({ width: 600, height: 300 }); // the first observation, before the socket opened
    socket.open();
    observed!({ width: 600, height: 300 });
    observed!({ width: 600.2, height: 300 });
    observed!({ width: 800, height: 300 });
    observed!({ width: 800, height: 400 });
    expect(socket.sent.filter((f) => f.startsWith("{"))).toHaveLength(3);
  });

  it.each([
    ["open", true],
    ["still connecting", false],
  ])("ends quietly when %s: nothing written or sent after", async (_, open) => {
    const { session, socket, statuses, terminal } = await started();
    if (open) socket.open();
    session.end();
    expect(terminal.disposed).toBe(true);
    expect(observed).toBeNull();
    if (open) {
      expect(socket.closed).toBe(true);
    } else {
      // Closed once it opens: closing a connecting socket is reported as an error.
      expect(socket.closed).toBe(false);
      socket.open();
      expect(socket.closed).toBe(true);
    }
    const sent = socket.sent.length;
    vi.advanceTimersByTime(100);
    socket.onmessage?.({ data: "late output from the guest" });
    socket.onclose?.();
    expect(socket.sent).toHaveLength(sent);
    expect(statuses.at(-1)).not.toBe("closed");
    expect(session.connected).toBe(false);
  });

  it("starts nothing when it ended while the terminal was loading", async () => {
    const opened: string[] = [];
    const session = new ConsoleSession({
      vm: "web1",
      container: () => document.body,
      onStatus: () => {},
      load: async () => ({ Terminal: FakeTerminal, FitAddon: FakeFit }) as unknown as TerminalModules,
      openSocket: (url) => {
        opened.push(url);
        return new FakeSocket() as unknown as WebSocket;
      },
    });
    const starting = session.start();
    session.end();
    await starting;
    expect(opened).toEqual([]);
  });
});
