"use client";

import { ChevronRight, Copy } from "lucide-react";
import { useId, useState } from "react";
import { api } from "@/lib/api";
import { copyWithToast } from "@/lib/clipboard";
import { cn } from "@/lib/cn";
import type { PreauthKey, PreauthKeyList } from "@/lib/mesh";
import { keyFlags, localDateTime, remainingTime, shortKey, unusedKeysText } from "@/lib/mesh-rules";
import { PREAUTH_KEYS_KEY } from "@/lib/swr/use-preauth-keys";
import { useWrite } from "@/lib/swr/use-write";
import { toast } from "@/lib/toast";

/** The enrolment keys nobody has used yet; collapsed at first, absent when there are none. */
export function Invitations({ list, now }: { list: PreauthKeyList | undefined; now: number }) {
  const [open, setOpen] = useState(false);
  const id = useId();
  if (!list || !list.available || list.keys.length === 0) return null;
  return (
    <section className="rounded-xl border border-line bg-surface">
      <button
        type="button"
        aria-expanded={open}
        aria-controls={`${id}-table`}
        onClick={() => setOpen(!open)}
        className="flex w-full items-center gap-2 rounded-xl px-4 py-3 text-left focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
      >
        <ChevronRight className={cn("h-4 w-4 shrink-0 text-fg-subtle transition-transform", open && "rotate-90")} aria-hidden="true" />
        <span className="text-h2 font-semibold text-fg-strong">Active invitations</span>
        <span className="text-sm font-normal text-fg-faint">{unusedKeysText(list.keys.length)}</span>
      </button>
      {open && (
        <div id={`${id}-table`} className="overflow-x-auto border-t border-line">
          <table className="w-full min-w-[560px] text-sm">
            <thead>
              <tr className="text-left text-[11px] uppercase tracking-wide text-fg-faint">
                {["User", "Key", "Flags", "Expires", "Action"].map((h) => (
                  <th key={h} scope="col" className="px-4 py-2 font-medium">
                    {h}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {list.keys.map((k) => (
                <KeyRow key={`${k.user_id}/${k.key}`} k={k} now={now} />
              ))}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
}

function KeyRow({ k, now }: { k: PreauthKey; now: number }) {
  const write = useWrite();
  const copy = async () => {
    await copyWithToast(k.key, "Copied key");
  };
  const revoke = async () => {
    if (!window.confirm(`Revoke key for ${k.user}? Devices that haven't enrolled yet won't be able to use it.`)) return;
    const result = await write({
      action: "Revoke",
      call: () => api.meshExpirePreauthKey(k.user_id, k.key),
      revalidate: [PREAUTH_KEYS_KEY],
    });
    if (result.ok) toast.ok("Key revoked");
  };
  return (
    <tr className="border-t border-line">
      <td className="px-4 py-2 font-mono text-fg-default">{k.user}</td>
      <td className="px-4 py-2">
        <button
          type="button"
          onClick={() => void copy()}
          aria-label={`Copy key ${shortKey(k.key)}`}
          className="inline-flex items-center gap-1.5 rounded font-mono text-xs text-fg-default hover:text-fg-brand focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-brand-500"
        >
          {shortKey(k.key)}
          <Copy className="h-3.5 w-3.5 text-fg-subtle" aria-hidden="true" />
        </button>
      </td>
      <td className="px-4 py-2">
        <div className="flex flex-wrap gap-1">
          {keyFlags(k).map((f) => (
            <span
              key={f.label}
              className={cn(
                "rounded-full px-1.5 py-0.5 text-[10px]",
                f.tone === "emerald" ? "bg-emerald-500/15 text-emerald-800 dark:text-emerald-300" : "bg-surface-mute text-fg-muted",
              )}
            >
              {f.label}
            </span>
          ))}
        </div>
      </td>
      <td className="px-4 py-2 text-fg-muted" title={k.expiration ? localDateTime(k.expiration) : "no expiration"}>
        {remainingTime(k.expiration, now)}
      </td>
      <td className="px-4 py-2">
        <button
          type="button"
          onClick={() => void revoke()}
          className="rounded text-sm font-medium text-fg-error hover:underline focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-brand-500"
        >
          Revoke
        </button>
      </td>
    </tr>
  );
}
