"use client";

import { useCallback, useRef, useState } from "react";

/**
 * The busy state of a button whose click awaits work. `run` ignores a call
 * while the previous one is still running (resolving to false), and ends the
 * busy state whether the work succeeded or failed; a failure still reaches the
 * caller. The ref also stops a second click that lands before the busy render.
 */
export function useBusy() {
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const run = useCallback(async (work: () => unknown): Promise<boolean> => {
    if (running.current) return false;
    running.current = true;
    setBusy(true);
    try {
      await work();
      return true;
    } finally {
      running.current = false;
      setBusy(false);
    }
  }, []);
  return { busy, run };
}
