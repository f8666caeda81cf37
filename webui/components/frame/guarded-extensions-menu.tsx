"use client";

import { ErrorBoundary } from "@/components/ui/error-boundary";
import { ExtensionsFallback } from "./extensions-fallback";
import { ExtensionsMenu } from "./extensions-menu";

/** The extensions menu, kept from taking the header down with it if it fails to render. */
export function GuardedExtensionsMenu() {
  return (
    <ErrorBoundary fallback={() => <ExtensionsFallback />}>
      <ExtensionsMenu />
    </ErrorBoundary>
  );
}
