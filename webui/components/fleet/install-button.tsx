"use client";

import { Check, Server } from "lucide-react";
import { useEffect, useState } from "react";
import { Button } from "@/components/ui/button";
import { toast } from "@/lib/toast";

export const INSTALL_COMMAND = "cd ~/code/vellmoor-host && ./install.sh";
const LABEL = "Install VellMoor Host";

/** Copies the host installer's one-line command. */
export function InstallButton() {
  const [copied, setCopied] = useState(false);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 2500);
    return () => clearTimeout(timer);
  }, [copied]);

  const copy = async () => {
    try {
      // A page outside a secure context has no clipboard at all.
      if (!navigator.clipboard) throw new Error("the clipboard is not available here");
      await navigator.clipboard.writeText(INSTALL_COMMAND);
    } catch (e) {
      toast.error(`Clipboard write failed: ${e instanceof Error ? e.message : String(e)}`);
      return;
    }
    setCopied(true);
    toast.ok(`Copied. Paste in your terminal: ${INSTALL_COMMAND}`);
  };

  return (
    <Button
      variant="ghost"
      size="sm"
      icon={copied ? Check : Server}
      aria-label={LABEL}
      title="Copy the one-line installer for VellMoor Host on this ambrel"
      onClick={() => void copy()}
    >
      {LABEL}
    </Button>
  );
}
