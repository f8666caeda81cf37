"use client";

import { useHostname } from "@/lib/swr/use-hostname";

export function HostnameLabel() {
  const hostname = useHostname();
  if (hostname === "") return null;
  return (
    <span className="hidden max-w-[18ch] truncate text-white/50 sm:inline" title={hostname}>
      : <span className="text-white/80">{hostname}</span>
    </span>
  );
}
