"use client";

import { Crosshair, Eye, EyeOff, Save } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "@/lib/api";
import { cn } from "@/lib/cn";
import { securityPaths } from "@/lib/security";
import { ptzLine } from "@/lib/security-rules";
import { useSecurityCalib } from "@/lib/swr/use-security-calib";
import { useWrite } from "@/lib/swr/use-write";
import { PtzPad } from "./ptz-pad";

const MANUAL_MS = 5_000;

const smallButton =
  "inline-flex h-8 items-center gap-1.5 rounded-md border border-line bg-surface px-2.5 text-xs font-medium text-fg-default hover:bg-surface-mute focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500";

/** Aiming the door camera: calibration mode, the live frame, the pad and the preset and privacy commands. */
export function CalibrationBar() {
  const { calib } = useSecurityCalib("bar");
  const write = useWrite();
  const [calibrating, setCalibrating] = useState(false);
  const [tick, setTick] = useState(0);
  const [manual, setManual] = useState(false);
  const manualTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const recorded = calib?.calibrating;
  useEffect(() => {
    if (typeof recorded === "boolean") setCalibrating(recorded);
  }, [recorded]);

  useEffect(() => {
    if (!calibrating) return;
    const timer = setInterval(() => setTick((t) => t + 1), 1_000);
    return () => clearInterval(timer);
  }, [calibrating]);

  useEffect(
    () => () => {
      if (manualTimer.current) clearTimeout(manualTimer.current);
    },
    [],
  );

  // Failures are not reported: the next poll shows the real state.
  const post = useCallback(
    (command: string) => write({ action: "Calibration", call: () => api.securityCommand(command), revalidate: [securityPaths.calib], onFailure: "quiet" }),
    [write],
  );

  const command = useCallback(
    (cmd: string) => {
      setManual(true);
      if (manualTimer.current) clearTimeout(manualTimer.current);
      manualTimer.current = setTimeout(() => setManual(false), MANUAL_MS);
      void post(cmd);
    },
    [post],
  );

  const toggleCalibration = () => {
    void post(calibrating ? "stop" : "start");
    setCalibrating(!calibrating);
  };

  return (
    <section
      aria-label="Door camera calibration"
      // Sticky below the console's header (73 px from the small breakpoint up); on a
      // narrow screen the bar is taller than half the view, so it scrolls with the page there.
      className="z-20 space-y-3 rounded-xl border border-line bg-surface/80 p-3 backdrop-blur supports-[backdrop-filter]:bg-surface/70 md:sticky md:top-[73px]"
    >
      <div className="flex flex-wrap items-center justify-between gap-2">
        <div className="flex min-w-0 flex-wrap items-center gap-2">
          <Crosshair className="h-4 w-4 shrink-0 text-fg-subtle" aria-hidden="true" />
          <h2 className="text-sm font-semibold text-fg-strong">Aim at the door</h2>
          {manual && (
            <span role="status" className="rounded-full bg-amber-500/15 px-2 py-0.5 text-xs font-medium text-amber-800 dark:text-amber-300">
              manual control — returns to patrol in a few seconds
            </span>
          )}
        </div>
        <button
          type="button"
          onClick={toggleCalibration}
          className={cn(
            "inline-flex h-8 items-center rounded-md px-3 text-xs font-semibold text-white focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500",
            calibrating ? "bg-amber-700 hover:bg-amber-800" : "bg-emerald-700 hover:bg-emerald-800",
          )}
        >
          {calibrating ? "Stop calibrating (re-arm)" : "Calibrate (alarms paused)"}
        </button>
      </div>
      <div className="flex flex-wrap items-start gap-3">
        <div className="aspect-video w-full max-w-[260px] shrink-0 overflow-hidden rounded-lg border border-line bg-zinc-900">
          {calib?.present ? (
            // A new address each second while calibrating, so the browser fetches a fresh frame.
            <img src={`/api/security/preview.jpg?t=${tick}`} alt="live preview" className="h-full w-full object-cover" />
          ) : (
            <div className="flex h-full items-center justify-center text-xs text-zinc-400">camera not detected</div>
          )}
        </div>
        <PtzPad onCommand={command} />
      </div>
      <div className="flex flex-wrap gap-2">
        <button type="button" className={smallButton} onClick={() => command("preset-save")}>
          <Save className="h-3.5 w-3.5" aria-hidden="true" />
          Save door preset
        </button>
        <button type="button" className={smallButton} onClick={() => command("preset-goto")}>
          Go to preset
        </button>
        <button type="button" className={smallButton} onClick={() => command("privacy?on=1")}>
          <EyeOff className="h-3.5 w-3.5" aria-hidden="true" />
          Privacy
        </button>
        <button type="button" className={smallButton} onClick={() => command("privacy?on=0")}>
          <Eye className="h-3.5 w-3.5" aria-hidden="true" />
          Resume
        </button>
      </div>
      {calib?.ptz && <p className="select-text text-xs text-fg-muted">{ptzLine(calib.ptz, calib.preset)}</p>}
    </section>
  );
}
