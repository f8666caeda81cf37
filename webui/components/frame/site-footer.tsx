const VERSION = process.env.NEXT_PUBLIC_APP_VERSION ?? "0.0.0";

export function SiteFooter() {
  return (
    <footer className="vellmoor-footer pointer-events-none sticky bottom-0 z-40 flex select-none items-center justify-between border-t border-line bg-background px-3 py-1.5 text-[11px] text-fg-subtle sm:px-6">
      <span>
        <span className="font-medium">Vellmoor</span>
        <span className="hidden sm:inline">
          <span className="mx-1.5 text-muted">·</span>on-prem appliance fleet manager
        </span>
      </span>
      <span className="font-mono">v{VERSION}</span>
    </footer>
  );
}
