"use client";

import { useRead } from "./use-read";

/** The host's name, read once per page load; "" until it is known or when the read fails. */
export function useHostname(): string {
  const { data } = useRead<{ hostname?: unknown }>("/api/hostname", {
    revalidateOnFocus: false,
    revalidateOnReconnect: false,
    revalidateIfStale: false,
  });
  return typeof data?.hostname === "string" ? data.hostname : "";
}
