"use client";

import { usePathname } from "next/navigation";
import type { ReactNode } from "react";
import { Button } from "@/components/ui/button";
import { ErrorBoundary } from "@/components/ui/error-boundary";

/** Around the page area: a page that fails to render leaves the header, the menus and the footer working. */
export function PageBoundary({ children }: { children: ReactNode }) {
  const pathname = usePathname();
  return (
    <ErrorBoundary
      resetKey={pathname}
      fallback={(retry) => (
        <section role="alert" data-page-failed="" className="rounded-xl border border-line bg-surface p-6">
          <h1 className="text-h2 font-semibold text-fg-strong">This page could not be shown.</h1>
          <p className="mt-1 text-sm text-fg-muted">Something on this page failed. The rest of the console still works.</p>
          <Button size="sm" className="mt-4" onClick={retry}>
            Try again
          </Button>
        </section>
      )}
    >
      {children}
    </ErrorBoundary>
  );
}
