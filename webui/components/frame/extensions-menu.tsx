"use client";

import { ChevronDown, Puzzle } from "lucide-react";
import { ErrorBoundary } from "@/components/ui/error-boundary";
import { cn } from "@/lib/cn";
import { dotWord } from "@/lib/health";
import { useHealthSummary } from "@/lib/swr/use-health-summary";
import { useMenu } from "@/lib/use-menu";
import { PanelCloseContext } from "./indicators/indicator-parts";
import { indicatorRegistry } from "./indicators/registry";
import { StatusDot } from "./status-dot";

export function ExtensionsMenu() {
  const { open, close, root, panel, triggerProps, panelProps } = useMenu();
  const summary = useHealthSummary();

  return (
    <div ref={root} className="relative" data-vellmoor-no-drag="">
      <button
        type="button"
        title="Vellmoor Extensions"
        aria-label={`Vellmoor Extensions: ${dotWord(summary)}`}
        aria-haspopup="menu"
        aria-expanded={open}
        {...triggerProps}
        className="inline-flex items-center gap-1.5 rounded-md px-2 py-1.5 text-sm text-white/70 hover:bg-white/10 hover:text-white"
      >
        <Puzzle className="h-4 w-4" aria-hidden="true" />
        <span className="hidden sm:inline">Extensions</span>
        <StatusDot dot={summary} className="summary-dot" />
        <ChevronDown aria-hidden="true" className={cn("h-3.5 w-3.5 transition-transform", open && "rotate-180")} />
      </button>
      {open && (
        <div
          ref={panel}
          role="menu"
          aria-label="Vellmoor Extensions"
          {...panelProps}
          className="absolute right-0 top-full z-50 mt-2 min-w-[220px] max-w-[calc(100vw-1.5rem)] rounded-lg border border-line bg-surface p-3 shadow-lg"
        >
          <p className="mb-2 text-[10px] font-semibold uppercase tracking-wide text-fg-subtle">Vellmoor Extensions</p>
          <PanelCloseContext.Provider value={close}>
            <div className="flex flex-col items-start gap-2.5">
              {indicatorRegistry.map(({ id, Component }) => (
                <div key={id} data-indicator={id} className="empty:hidden">
                  {/* One faulty indicator leaves the others standing. */}
                  <ErrorBoundary fallback={() => null}>
                    <Component />
                  </ErrorBoundary>
                </div>
              ))}
            </div>
          </PanelCloseContext.Provider>
        </div>
      )}
    </div>
  );
}
