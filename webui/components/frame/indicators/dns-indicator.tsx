"use client";

import { Popover, usePopover } from "@/components/ui/popover";
import { MESH_DNS_DOMAIN } from "@/lib/deployment";
import { dnsHeading } from "@/lib/health";
import { useHealthRead } from "@/lib/swr/use-health-read";
import { UtilityBadge } from "../utility-badge";
import { IndicatorContent, PopoverFooter, PopoverTrigger, ProbeDot } from "./indicator-parts";

export function DnsIndicator() {
  const { data, error, dot } = useHealthRead("dns");
  const popover = usePopover("hover-focus-click");
  const heading = dnsHeading({ data, error });
  const state = data?.state;

  return (
    <div className="relative" {...popover.rootProps}>
      <PopoverTrigger name="Vellmoor DNS status" tooltip="Vellmoor DNS" open={popover.open} onClick={popover.toggle} dot={dot}>
        <IndicatorContent icon={<UtilityBadge util="dns" />} label="DNS" dot={dot} />
      </PopoverTrigger>
      <Popover open={popover.open} size="wide" label="Vellmoor DNS">
        {() => (
          <>
            <p className="font-semibold text-fg-strong">{heading}</p>
            {data && !error && (
              <>
                {data.probes && data.probes.length > 0 && (
                  <ul className="mt-2 space-y-1 font-mono text-xs">
                    {data.probes.map((p, i) => (
                      <li key={`${p.name}-${i}`} className="flex items-center gap-2">
                        <ProbeDot ok={p.ok} />
                        <span className="text-fg-muted">{p.name}</span>
                        <span className="ml-auto text-right">
                          {p.addr || "no answer"}
                          {p.resolver ? ` via ${p.resolver}` : ""}
                        </span>
                      </li>
                    ))}
                  </ul>
                )}
                {state === "starting" && (
                  <p className="mt-2 text-xs text-fg-muted">
                    {MESH_DNS_DOMAIN} DNS is still warming up. This usually clears within a minute.
                  </p>
                )}
                {state !== "ok" && state !== "starting" && (
                  <div className="mt-2 text-xs">
                    <p>DNS should resolve through the public Vellmoor edge:</p>
                    <pre className="mt-1 whitespace-pre-wrap break-all rounded bg-surface-mute p-2 font-mono text-[10.5px]">
                      {data.setup_hint ?? ""}
                    </pre>
                    <p className="mt-1">Persistent across reboot. Then refresh this page — dot turns green.</p>
                  </div>
                )}
                {state === "ok" && (
                  <p className="mt-2 text-xs text-fg-muted">
                    {MESH_DNS_DOMAIN} names resolve via Cloudflare Tunnel or the AWS noise bridge. Cloudflare still handles
                    public TLS for any externally-published records.
                  </p>
                )}
              </>
            )}
            <PopoverFooter href="/networking">Open Networking → DNS</PopoverFooter>
          </>
        )}
      </Popover>
    </div>
  );
}
