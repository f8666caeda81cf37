"use client";

import { Cloud } from "lucide-react";
import { cloudsSummary } from "@/lib/health";
import { useHealthRead } from "@/lib/swr/use-health-read";
import { IndicatorContent, IndicatorLink } from "./indicator-parts";

function CloudsSquare() {
  return (
    <span
      aria-hidden="true"
      className="inline-flex h-[18px] w-[18px] items-center justify-center text-white"
      style={{ borderRadius: 5, background: "#0069FF", boxShadow: "inset 0 0 0 1px rgba(0,0,0,0.2)" }}
    >
      <Cloud className="h-3 w-3" />
    </span>
  );
}

export function CloudsIndicator() {
  const { data, dot } = useHealthRead("clouds");
  return (
    <IndicatorLink href="/clouds" name="Public Clouds status" tooltip={cloudsSummary(data)} dot={dot}>
      <IndicatorContent icon={<CloudsSquare />} label="Public Clouds" dot={dot} />
    </IndicatorLink>
  );
}
