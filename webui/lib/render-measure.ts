"use client";

import { useLayoutEffect, useMemo, useRef } from "react";

/**
 * Leaves a performance measure named `name` from the render that saw a new
 * `value` to its commit, for the benchmarks (the browser keeps only the
 * latest). The first value, the page's first render, is measured apart as
 * "<name>:first".
 */
export function useCommitMeasure(name: string, value: unknown): void {
  const start = useMemo(() => (typeof performance === "undefined" ? 0 : performance.now()), [value]);
  const seen = useRef(0);
  useLayoutEffect(() => {
    if (value === undefined || typeof performance === "undefined" || typeof performance.measure !== "function") return;
    const label = seen.current === 0 ? `${name}:first` : name;
    seen.current += 1;
    try {
      performance.clearMeasures(label);
      performance.measure(label, { start, end: performance.now() });
    } catch {
      // A browser without measure options: no figure, nothing else lost.
    }
  }, [name, value, start]);
}
