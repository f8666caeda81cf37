"use client";

import { ClipboardCopy, Download, Eraser, ExternalLink } from "lucide-react";
import { useEffect, useState, type RefObject } from "react";
import { VmConsole, type VmConsoleHandle } from "@/components/console/vm-console";
import { Button } from "@/components/ui/button";
import { Card } from "@/components/ui/card";
import type { VmRecord } from "@/lib/vm";

const POP_OUT_POLL_MS = 250;

/** The "Console" card: the VM's serial console while it runs, with the buffer buttons in the header. */
export function ConsoleCard({ vm, handle }: { vm: VmRecord; handle: RefObject<VmConsoleHandle | null> }) {
  const running = vm.state === "running";
  const [poppedOut, setPoppedOut] = useState(false);

  useEffect(() => {
    if (!running) return;
    // The console leaves pop-out on its own (Escape, its close button), so the label follows it.
    const timer = setInterval(() => setPoppedOut(handle.current?.isPoppedOut() ?? false), POP_OUT_POLL_MS);
    return () => clearInterval(timer);
  }, [running, handle]);

  const actions = running ? (
    <div className="flex flex-wrap items-center justify-end gap-1.5" onClick={(e) => e.stopPropagation()}>
      <Button size="sm" icon={Eraser} onClick={() => handle.current?.clear()}>
        Clear
      </Button>
      <Button size="sm" icon={ClipboardCopy} onAsyncClick={async () => handle.current?.copyLast100()}>
        Copy 100
      </Button>
      <Button size="sm" icon={Download} onClick={() => handle.current?.exportLogs()}>
        Export
      </Button>
      <Button
        size="sm"
        icon={ExternalLink}
        onClick={() => {
          handle.current?.togglePopout();
          setPoppedOut(handle.current?.isPoppedOut() ?? false);
        }}
      >
        {poppedOut ? "Close" : "Pop out"}
      </Button>
    </div>
  ) : undefined;

  return (
    <Card title="Console" action={actions} bodyClassName="p-3 sm:p-3">
      {running ? (
        <VmConsole ref={handle} vm={vm.name} showActions={false} />
      ) : (
        <p className="text-sm text-fg-muted">VM is {vm.state ?? "no-state"}. Start it to attach a console.</p>
      )}
    </Card>
  );
}
