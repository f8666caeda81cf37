"use client";

import { useEffect } from "react";

/** While the mobile page is open the frame steps aside, so the form fills a phone's screen. */
export function useMobileRouteClass() {
  useEffect(() => {
    document.body.classList.add("vellmoor-mobile-route");
    return () => document.body.classList.remove("vellmoor-mobile-route");
  }, []);
}
