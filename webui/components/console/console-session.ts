import type { FitAddon } from "@xterm/addon-fit";
import type { ITerminalOptions, Terminal } from "@xterm/xterm";
import {
  DISCONNECTED_LINE,
  WAKE_UP,
  WAKE_UP_DELAY_MS,
  bracketedPaste,
  consoleSocketUrl,
  filterBanner,
  resizeMessage,
} from "@/lib/console-text";

export type ConsoleStatus = "connecting" | "open" | "closed";

export interface TerminalModules {
  Terminal: new (options: ITerminalOptions) => Terminal;
  FitAddon: new () => FitAddon;
}

/** xterm.js and its fit add-on, each a chunk of its own, fetched only when a console is shown. */
export async function loadTerminalModules(): Promise<TerminalModules> {
  const [xterm, fit] = await Promise.all([import("@xterm/xterm"), import("@xterm/addon-fit")]);
  return { Terminal: xterm.Terminal, FitAddon: fit.FitAddon };
}

export const TERMINAL_OPTIONS: ITerminalOptions = {
  cursorBlink: true,
  cursorStyle: "block",
  cursorInactiveStyle: "block",
  fontFamily: '"JetBrainsMono Nerd Font", ui-monospace, "SF Mono", Menlo, Consolas, monospace',
  fontSize: 13,
  lineHeight: 1.15,
  scrollback: 5000,
  theme: {
    background: "#0b0b0e",
    foreground: "#e8e8e8",
    cursor: "#e8e8e8",
    cursorAccent: "#0b0b0e",
    selectionBackground: "#3b3b46",
    // Dim text (the "[disconnected]" line, a shell's grey) at 5.5:1 on the
    // background instead of the default's 3.4:1.
    brightBlack: "#8b8b96",
  },
};

export interface SessionOptions {
  vm: string;
  /** The element the terminal fills; null once the component lost it. */
  container: () => HTMLElement | null;
  onStatus: (status: ConsoleStatus) => void;
  load?: () => Promise<TerminalModules>;
  openSocket?: (url: string) => WebSocket;
}

/**
 * One connection of a console: a terminal in the container and a socket to
 * the VM's serial line. It lives from `start` to `end`; a reconnect is a new
 * session with a new terminal. After `end` nothing is written to the
 * terminal or sent, whatever arrives late (the import, the socket's events,
 * the wake-up timer).
 */
export class ConsoleSession {
  private ended = false;
  private terminal: Terminal | null = null;
  private fit: FitAddon | null = null;
  private socket: WebSocket | null = null;
  private observer: ResizeObserver | null = null;
  private bannerPassed = false;
  private containerSize = "";
  private inputSent = false;

  constructor(private readonly options: SessionOptions) {}

  async start(): Promise<void> {
    this.options.onStatus("connecting");
    const modules = await (this.options.load ?? loadTerminalModules)();
    const container = this.options.container();
    if (this.ended || !container) return;

    const terminal = new modules.Terminal(TERMINAL_OPTIONS);
    const fit = new modules.FitAddon();
    terminal.loadAddon(fit);
    terminal.open(container);
    this.terminal = terminal;
    this.fit = fit;
    this.refit();

    const socket = (this.options.openSocket ?? ((url) => new WebSocket(url)))(consoleSocketUrl(window.location, this.options.vm));
    this.socket = socket;
    socket.onopen = () => {
      if (this.ended) return;
      this.options.onStatus("open");
      this.send(resizeMessage(terminal.cols, terminal.rows));
      terminal.focus();
      // Keys or a command sent before the timer fires have woken the guest
      // already, and the wake-up's Ctrl-C would cancel them.
      setTimeout(() => {
        if (!this.inputSent) this.send(WAKE_UP);
      }, WAKE_UP_DELAY_MS);
    };
    socket.onmessage = (event: MessageEvent) => {
      if (this.ended || typeof event.data !== "string") return;
      const filtered = filterBanner(event.data, this.bannerPassed);
      this.bannerPassed = filtered.passed;
      if (filtered.text !== "") terminal.write(filtered.text);
    };
    socket.onclose = () => {
      if (this.ended) return;
      this.options.onStatus("closed");
      terminal.write(DISCONNECTED_LINE);
    };
    terminal.onData((data) => this.sendInput(data));
    // Tab belongs to the guest (completion); Shift+Tab moves the focus on
    // out of the terminal, so the keyboard can always leave it.
    terminal.attachCustomKeyEventHandler((e) => !(e.key === "Tab" && e.shiftKey));

    this.observer = new ResizeObserver((entries) => {
      const box = entries[entries.length - 1]?.contentRect;
      if (!box || this.ended) return;
      const size = `${Math.round(box.width)}x${Math.round(box.height)}`;
      if (size === this.containerSize) return;
      this.containerSize = size;
      this.refit();
      this.send(resizeMessage(terminal.cols, terminal.rows));
    });
    this.observer.observe(container);
  }

  end(): void {
    if (this.ended) return;
    this.ended = true;
    this.observer?.disconnect();
    const socket = this.socket;
    if (socket) {
      socket.onopen = socket.onmessage = socket.onclose = null;
      // Closing a socket that is still connecting makes the browser report
      // an error; close it as soon as it is open instead.
      if (socket.readyState === WebSocket.CONNECTING) socket.onopen = () => socket.close();
      else socket.close();
    }
    this.terminal?.dispose();
    this.terminal = this.fit = this.socket = this.observer = null;
  }

  get connected(): boolean {
    return !this.ended && this.socket?.readyState === WebSocket.OPEN;
  }

  /** Sends a text frame while the socket is open; anything else is dropped. */
  send(data: string): boolean {
    if (!this.connected) return false;
    this.socket!.send(data);
    return true;
  }

  /** Types a command line into the console: false when the socket is not open. */
  runCommand(command: string): boolean {
    return this.sendInput(bracketedPaste(command));
  }

  private sendInput(data: string): boolean {
    const sent = this.send(data);
    if (sent) this.inputSent = true;
    return sent;
  }

  /** Empties the terminal, and asks the guest to redraw its prompt (Ctrl-L). */
  clear(): void {
    if (!this.terminal) return;
    this.terminal.reset();
    this.terminal.clear();
    this.send("\f");
  }

  /** Every line of the buffer, scrollback included, trailing blanks removed. */
  bufferText(): string {
    const buffer = this.terminal?.buffer.active;
    if (!buffer) return "";
    const lines: string[] = [];
    // A prompt's written blank is content to the terminal, not padding.
    for (let i = 0; i < buffer.length; i++) lines.push((buffer.getLine(i)?.translateToString(true) ?? "").trimEnd());
    return lines.join("\n");
  }

  private refit(): void {
    try {
      this.fit?.fit();
    } catch {
      // A container without a size yet (collapsed, not laid out): the next
      // size change fits it.
    }
  }
}
