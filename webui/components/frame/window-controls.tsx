"use client";

import { Copy, Minus, PanelBottom, PanelLeft, PanelRight, PanelTop, Square, X, type LucideIcon } from "lucide-react";
import { useCallback, useEffect, useState, type ReactNode, type SyntheticEvent } from "react";
import { hasBridge } from "@/lib/bridge";
import { cn } from "@/lib/cn";
import { callWindowCommand } from "@/lib/window-commands";

type Tone = "dark" | "light";
type SnapTarget = "rail" | "center-top" | "bottom";
type MaximizeTarget = "maximize" | "mossbrook-center";

export interface WindowControlsProps {
  side?: string;
  showMinimize?: boolean;
  snapTarget?: SnapTarget;
  tone?: Tone;
  snapTone?: string;
  maximizeTarget?: MaximizeTarget;
  className?: string;
}

const BUTTON = "inline-flex h-9 w-9 shrink-0 items-center justify-center rounded-md transition-colors";
const ICON = "h-3.5 w-3.5";

const resting: Record<Tone, string> = {
  light: "text-slate-500 hover:text-slate-900 hover:bg-slate-900/10",
  dark: "text-white/70 hover:text-white hover:bg-white/10",
};

const pressedTones: Record<string, Record<Tone, string>> = {
  amber: {
    light: "bg-amber-400/20 text-amber-950 ring-1 ring-amber-500/40",
    dark: "bg-amber-500/25 text-amber-400 ring-1 ring-amber-400/55",
  },
  blue: {
    light: "bg-blue-500/15 text-blue-950 ring-1 ring-blue-500/35",
    dark: "bg-blue-500/30 text-blue-400 ring-1 ring-blue-400/60",
  },
  red: {
    light: "bg-red-500/15 text-red-950 ring-1 ring-red-500/35",
    dark: "bg-red-500/30 text-red-400 ring-1 ring-red-400/60",
  },
  green: {
    light: "bg-emerald-500/15 text-emerald-950 ring-1 ring-emerald-500/35",
    dark: "bg-emerald-500/30 text-emerald-400 ring-1 ring-emerald-400/60",
  },
  slate: {
    light: "bg-slate-900/10 text-slate-900 ring-1 ring-slate-900/20",
    dark: "bg-white/15 text-white ring-1 ring-white/30",
  },
};

const hideColours: Record<Tone, string> = {
  light: "text-slate-500 hover:text-white hover:bg-red-500",
  dark: "text-white/70 hover:text-white hover:bg-red-600/80",
};

// A press on a window button must never reach the title bar's drag handling.
const stop = (e: SyntheticEvent) => e.stopPropagation();

function WindowButton({
  label,
  title,
  className,
  onClick,
  pressed,
  children,
}: {
  label: string;
  title: string;
  className: string;
  onClick: () => void;
  pressed?: boolean;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={title}
      aria-pressed={pressed}
      onMouseDown={stop}
      onPointerDown={stop}
      onClick={onClick}
      className={cn(BUTTON, className)}
    >
      {children}
    </button>
  );
}

function MinimizeButton({ tone }: { tone: Tone }) {
  return (
    <WindowButton
      label="Minimize window"
      title="Minimize"
      className={resting[tone]}
      onClick={() => void callWindowCommand("window_minimize")}
    >
      <Minus className={ICON} aria-hidden="true" />
    </WindowButton>
  );
}

const snapFamilies: Record<SnapTarget, { query: string; action: string }> = {
  rail: { query: "window_is_snapped", action: "window_toggle_rail_snap" },
  "center-top": { query: "window_is_center_top_snapped", action: "window_toggle_center_top_snap" },
  bottom: { query: "window_is_mossbrook_bottom_snapped", action: "window_snap_mossbrook_bottom" },
};

const RAIL_TOGGLING_MS = 220;

function SnapButton({ side, snapTarget, tone, snapTone }: { side?: string; snapTarget: SnapTarget; tone: Tone; snapTone: string }) {
  const [pressed, setPressed] = useState(false);
  const family = snapFamilies[snapTarget];

  const refresh = useCallback(async () => {
    const result = await callWindowCommand(family.query);
    if (typeof result === "boolean") setPressed(result);
  }, [family.query]);

  useEffect(() => {
    const onChange = () => void refresh();
    onChange();
    window.addEventListener("resize", onChange);
    window.addEventListener("focus", onChange);
    return () => {
      window.removeEventListener("resize", onChange);
      window.removeEventListener("focus", onChange);
    };
  }, [refresh]);

  const onClick = async () => {
    const root = document.documentElement;
    root.classList.add("rail-toggling");
    await callWindowCommand(family.action);
    setTimeout(() => root.classList.remove("rail-toggling"), RAIL_TOGGLING_MS);
    void refresh();
  };

  let Icon: LucideIcon;
  let label: string;
  let title: string;
  if (snapTarget === "rail") {
    const word = side === "left" ? "left" : "right";
    Icon = word === "left" ? PanelLeft : PanelRight;
    label = `Toggle ${word}-snap`;
    title = pressed ? "Un-snap (restore previous size)" : `Snap to ${word} rail`;
  } else if (snapTarget === "center-top") {
    Icon = PanelTop;
    label = "Toggle snap to top";
    title = pressed ? "Un-snap (restore previous size)" : "Snap to top";
  } else {
    Icon = PanelBottom;
    label = "Snap to bottom";
    title = "Snap to bottom";
  }
  const pressedClass = pressedTones[snapTone]?.[tone] ?? "";

  return (
    <WindowButton
      label={label}
      title={title}
      pressed={pressed}
      className={pressed ? pressedClass : resting[tone]}
      onClick={() => void onClick()}
    >
      <Icon className={ICON} aria-hidden="true" />
    </WindowButton>
  );
}

function MaximizeButton({ tone, maximizeTarget }: { tone: Tone; maximizeTarget: MaximizeTarget }) {
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    if (maximizeTarget !== "maximize") return;
    let mounted = true;
    void callWindowCommand("window_get_maximized").then((result) => {
      if (mounted && typeof result === "boolean") setMaximized(result);
    });
    return () => {
      mounted = false;
    };
  }, [maximizeTarget]);

  if (maximizeTarget === "mossbrook-center") {
    return (
      <WindowButton
        label="Open centered window"
        title="Open centered window"
        className={resting[tone]}
        onClick={() => void callWindowCommand("window_snap_mossbrook_center")}
      >
        <Square className={ICON} aria-hidden="true" />
      </WindowButton>
    );
  }

  const onClick = async () => {
    const result = await callWindowCommand("window_toggle_maximize");
    if (typeof result === "boolean") setMaximized(result);
  };

  return (
    <WindowButton
      label={maximized ? "Restore window" : "Maximize window"}
      title={maximized ? "Restore" : "Maximize (fullscreen on its own workspace)"}
      className={resting[tone]}
      onClick={() => void onClick()}
    >
      {maximized ? (
        <Copy className={cn(ICON, "-scale-x-100")} aria-hidden="true" />
      ) : (
        <Square className={ICON} aria-hidden="true" />
      )}
    </WindowButton>
  );
}

function HideButton({ tone }: { tone: Tone }) {
  return (
    <WindowButton
      label="Hide window"
      title="Hide window (re-open from tray icon)"
      className={hideColours[tone]}
      onClick={() => void callWindowCommand("window_hide")}
    >
      <X className={ICON} aria-hidden="true" />
    </WindowButton>
  );
}

export function WindowControls({
  side,
  showMinimize = false,
  snapTarget = "rail",
  tone = "dark",
  snapTone = "green",
  maximizeTarget = "maximize",
  className = "",
}: WindowControlsProps) {
  // Known only after mount: the server-rendered page never has a shell.
  const [inShell, setInShell] = useState(false);
  useEffect(() => setInShell(hasBridge()), []);
  if (!inShell) return null;

  return (
    <div className={cn("flex items-center gap-1", className)}>
      {showMinimize && <MinimizeButton tone={tone} />}
      <SnapButton side={side} snapTarget={snapTarget} tone={tone} snapTone={snapTone} />
      <MaximizeButton tone={tone} maximizeTarget={maximizeTarget} />
      <HideButton tone={tone} />
    </div>
  );
}
