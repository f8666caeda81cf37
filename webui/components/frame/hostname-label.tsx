"use client";

import useSWR from "swr";

async function fetchHostname(url: string): Promise<{ hostname?: string }> {
  const res = await fetch(url, { cache: "no-store" });
  return res.json();
}

export function HostnameLabel() {
  const { data } = useSWR("/api/hostname", fetchHostname, {
    revalidateOnFocus: false,
    revalidateOnReconnect: false,
    revalidateIfStale: false,
  });
  const hostname = typeof data?.hostname === "string" ? data.hostname : "";
  if (hostname === "") return null;
  return (
    <span className="hidden max-w-[18ch] truncate text-white/50 sm:inline" title={hostname}>
      : <span className="text-white/80">{hostname}</span>
    </span>
  );
}
