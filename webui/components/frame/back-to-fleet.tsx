"use client";

import { ArrowLeft } from "lucide-react";
import Link from "next/link";
import { usePathname } from "next/navigation";

export function BackToFleet() {
  const pathname = usePathname();
  if (pathname === null || pathname === "/" || pathname === "") return null;
  return (
    <Link
      href="/"
      aria-label="Back to fleet"
      title="Back to fleet"
      className="ml-2 inline-flex items-center gap-1 rounded-md px-1.5 py-1 text-xs text-white/70 hover:bg-white/10 hover:text-white"
    >
      <ArrowLeft className="h-3.5 w-3.5" aria-hidden="true" />
      <span className="hidden sm:inline">Fleet</span>
    </Link>
  );
}
