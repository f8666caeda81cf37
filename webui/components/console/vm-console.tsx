"use client";

import "@xterm/xterm/css/xterm.css";
import { ClipboardCopy, Download, Eraser, ExternalLink, RotateCcw, X } from "lucide-react";
import { useEffect, useImperativeHandle, useRef, useState, type Ref } from "react";
import { Button } from "@/components/ui/button";
import { copyWithToast, downloadText } from "@/lib/clipboard";
import { cn } from "@/lib/cn";
import { exportContents, exportFileName, isBlank, lastLines } from "@/lib/console-text";
import { toast } from "@/lib/toast";
import { ConsoleSession, type ConsoleStatus } from "./console-session";

/** What the page holding a console may do with it. */
export interface VmConsoleHandle {
  clear(): void;
  copyLast100(): Promise<void>;
  exportLogs(): void;
  togglePopout(): void;
  isPoppedOut(): boolean;
  /** Types the command as a bracketed paste and Enter; false (nothing sent) when not connected. */
  runCommand(command: string): boolean;
  isConnected(): boolean;
}

export interface VmConsoleProps {
  vm: string;
  showActions?: boolean;
  fillHeight?: boolean;
  ref?: Ref<VmConsoleHandle>;
}

const EMPTY = "Console buffer is empty.";

/** The serial console of a running VM: a terminal on a WebSocket to the host. */
export function VmConsole({ vm, showActions = true, fillHeight = false, ref }: VmConsoleProps) {
  const [status, setStatus] = useState<ConsoleStatus>("connecting");
  const [attempt, setAttempt] = useState(0);
  const [poppedOut, setPoppedOutState] = useState(false);
  // Read by the handle right after a toggle, before React has rendered it.
  const popped = useRef(false);
  const container = useRef<HTMLDivElement>(null);
  const frame = useRef<HTMLDivElement>(null);
  const session = useRef<ConsoleSession | null>(null);

  const setPoppedOut = (next: boolean) => {
    popped.current = next;
    setPoppedOutState(next);
  };

  useEffect(() => {
    const s = new ConsoleSession({ vm, container: () => container.current, onStatus: setStatus });
    session.current = s;
    void s.start();
    return () => {
      s.end();
      if (session.current === s) session.current = null;
    };
  }, [vm, attempt]);

  useEffect(() => {
    const el = frame.current;
    if (!el) return;
    // The terminal scrolls its own buffer; the page must not scroll with it,
    // also at the buffer's ends. (React's wheel handlers cannot cancel.)
    const keep = (e: WheelEvent) => {
      e.preventDefault();
      e.stopPropagation();
    };
    el.addEventListener("wheel", keep, { passive: false });
    return () => el.removeEventListener("wheel", keep);
  }, []);

  const firstFlag = useRef(true);
  useEffect(() => {
    if (firstFlag.current) {
      firstFlag.current = false;
      return;
    }
    // Layouts that follow the window's size catch up; the size observer refits the terminal.
    const timer = setTimeout(() => window.dispatchEvent(new Event("resize")), 50);
    return () => clearTimeout(timer);
  }, [poppedOut]);

  useEffect(() => {
    if (!poppedOut) return;
    // Captured before the terminal, which takes Escape for the guest.
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      setPoppedOut(false);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [poppedOut]);

  const copyLast100 = async () => {
    const { text, lines } = lastLines(session.current?.bufferText() ?? "", 100);
    if (isBlank(text)) {
      toast.warn(EMPTY);
      return;
    }
    await copyWithToast(text, `Copied last ${lines} lines to clipboard.`);
  };

  const exportLogs = () => {
    const buffer = session.current?.bufferText() ?? "";
    if (isBlank(buffer)) {
      toast.warn(EMPTY);
      return;
    }
    const { text, lines } = exportContents(buffer);
    downloadText(exportFileName(vm, new Date()), text);
    toast.ok(`Exported ${lines} lines to your downloads.`);
  };

  const togglePopout = () => setPoppedOut(!popped.current);

  useImperativeHandle(
    ref,
    () => ({
      clear: () => session.current?.clear(),
      copyLast100,
      exportLogs,
      togglePopout,
      isPoppedOut: () => popped.current,
      runCommand: (command: string) => session.current?.runCommand(command) ?? false,
      isConnected: () => session.current?.connected ?? false,
    }),
    // The handlers read refs and the VM name only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [vm],
  );

  return (
    <div className={cn("flex min-h-0 min-w-0 flex-col gap-2", fillHeight && "flex-1")}>
      {status === "closed" && (
        <div
          role="status"
          className="flex items-center justify-between gap-2 rounded-md border border-amber-500/40 bg-amber-500/10 px-3 py-1.5 text-sm text-fg-warning"
        >
          <span>Console disconnected.</span>
          <Button size="sm" icon={RotateCcw} onClick={() => setAttempt((n) => n + 1)}>
            Reconnect
          </Button>
        </div>
      )}
      {showActions && (
        <div className="flex flex-wrap items-center justify-between gap-2">
          <p className="text-xs text-fg-subtle">Serial console via virsh. Press Enter to wake the login prompt.</p>
          <div className="flex items-center gap-1.5">
            <Button size="sm" icon={Eraser} onClick={() => session.current?.clear()}>
              Clear
            </Button>
            <Button size="sm" icon={ClipboardCopy} onAsyncClick={copyLast100}>
              Copy 100
            </Button>
            <Button size="sm" icon={Download} onClick={exportLogs}>
              Export
            </Button>
            <Button size="sm" icon={ExternalLink} onClick={togglePopout}>
              {poppedOut ? "Close" : "Pop out"}
            </Button>
          </div>
        </div>
      )}
      <div
        ref={frame}
        data-console-frame=""
        data-popped-out={poppedOut || undefined}
        className={cn(
          // Shrinks where the page has less room than the height asked for.
          "relative min-h-0 overscroll-contain bg-[#0b0b0e] px-2 pb-3 pt-2",
          poppedOut
            ? "fixed inset-0 z-50 h-screen"
            : cn(
                "rounded-lg border border-line",
                fillHeight ? "h-[calc(100vh-2rem)]" : "h-[calc(100vh-31.25rem)] min-h-[17.5rem] sm:min-h-[26.25rem]",
              ),
        )}
      >
        {poppedOut && (
          <button
            type="button"
            aria-label="Close pop-out console"
            title="Close pop-out console"
            onClick={() => setPoppedOut(false)}
            className="absolute right-3 top-3 z-10 inline-flex h-9 w-9 items-center justify-center rounded-full bg-white/10 text-white hover:bg-white/20 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
          >
            <X className="h-4 w-4" aria-hidden="true" />
          </button>
        )}
        <div ref={container} data-console-terminal="" className="h-full w-full overflow-hidden" />
      </div>
    </div>
  );
}
