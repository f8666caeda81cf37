"use client";

import { Popover, usePopover } from "@/components/ui/popover";
import { isMeshHidden, meshEndpointValue, meshHeading, webUrl } from "@/lib/health";
import { useHealthRead } from "@/lib/swr/use-health-read";
import { UtilityBadge } from "../utility-badge";
import { IndicatorContent, PopoverFooter, PopoverTrigger, ProbeDot } from "./indicator-parts";

export function MeshIndicator() {
  const { data, error, dot } = useHealthRead("mesh");
  const popover = usePopover("hover-focus-click");
  if (isMeshHidden(data)) return null;

  return (
    <div className="relative" {...popover.rootProps}>
      <PopoverTrigger name="Tollhaven Connect status" tooltip="Mesh" open={popover.open} onClick={popover.toggle} dot={dot}>
        <IndicatorContent icon={<UtilityBadge util="mesh" />} label="Mesh" dot={dot} />
      </PopoverTrigger>
      <Popover open={popover.open} size="wide" label="Mesh">
        {() => (
          <>
            <p className="font-semibold text-fg-strong">{meshHeading({ data, error })}</p>
            {data && !error && (
              <div className="mt-2 space-y-1 font-mono text-xs">
                <div className="flex items-center gap-2">
                  <ProbeDot ok={data.ambrel?.ok} />
                  <span className="text-fg-muted">ambrel (local)</span>
                  <span className="ml-auto">{meshEndpointValue(data.ambrel)}</span>
                </div>
                <div className="flex items-center gap-2">
                  <ProbeDot ok={data.lighthouse?.ok} />
                  <span className="text-fg-muted">lighthouse</span>
                  <span className="ml-auto">{meshEndpointValue(data.lighthouse, true)}</span>
                </div>
              </div>
            )}
            {data && !error && data.admin_url && (
              <div className="mt-2 space-y-1 text-xs">
                <div className="flex gap-2">
                  <span className="text-fg-muted">Admin UI</span>
                  {webUrl(data.admin_url) ? (
                    <a
                      role="menuitem"
                      tabIndex={-1}
                      href={webUrl(data.admin_url)!}
                      target="_blank"
                      rel="noopener noreferrer"
                      className="ml-auto break-all font-mono text-fg-brand hover:underline"
                    >
                      {data.admin_url}
                    </a>
                  ) : (
                    <span className="ml-auto break-all font-mono">{data.admin_url}</span>
                  )}
                </div>
                <div className="flex gap-2">
                  <span className="text-fg-muted">Coordination API</span>
                  <span className="ml-auto break-all font-mono">{data.api_url ?? ""}</span>
                </div>
                <p className="text-fg-muted">
                  Clients that type the admin URL into a Headscale-compatible client are bounced to the API host
                  transparently (traefik rule on the protocol paths).
                </p>
              </div>
            )}
            <PopoverFooter href="/networking">Open Networking → Mesh</PopoverFooter>
          </>
        )}
      </Popover>
    </div>
  );
}
