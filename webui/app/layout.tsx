import type { Metadata, Viewport } from "next";
import type { ReactNode } from "react";
import { PageBoundary } from "@/components/frame/page-boundary";
import { SiteFooter } from "@/components/frame/site-footer";
import { SiteHeader } from "@/components/frame/site-header";
import { TitlebarDragHandler } from "@/components/frame/titlebar-drag-handler";
import { Toaster } from "@/components/frame/toaster";
import { UpdateNotice } from "@/components/frame/update-notice";
import { WindowMaxSize } from "@/components/frame/window-max-size";
import { themeBootScript } from "@/lib/theme";
import "./globals.css";

export const metadata: Metadata = {
  title: "Vellmoor",
  description: "Mesh-aware on-prem appliance fleet manager",
  icons: { icon: [{ url: "/favicon.svg", type: "image/svg+xml" }] },
};

export const viewport: Viewport = { width: "device-width", initialScale: 1 };

export default function RootLayout({ children }: { children: ReactNode }) {
  return (
    // The boot script sets the theme class before React hydrates.
    <html lang="en" className="h-full" suppressHydrationWarning>
      <head>
        <script dangerouslySetInnerHTML={{ __html: themeBootScript }} />
      </head>
      <body className="flex min-h-full flex-col">
        <SiteHeader />
        <main className="vellmoor-page w-full flex-1 px-3 py-4 sm:px-6 sm:py-8">
          <PageBoundary>{children}</PageBoundary>
        </main>
        <TitlebarDragHandler />
        <WindowMaxSize />
        <Toaster />
        <UpdateNotice />
        <SiteFooter />
      </body>
    </html>
  );
}
