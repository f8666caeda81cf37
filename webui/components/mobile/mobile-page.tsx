"use client";

import { LoaderCircle, Router, Send, Smartphone, Wifi } from "lucide-react";
import { useEffect, useId, useState, type ReactNode } from "react";
import { api } from "@/lib/api";
import { cn } from "@/lib/cn";
import {
  API_BASE_KEY,
  canSend,
  connectionLabel,
  defaultDeviceName,
  MESH_NODE,
  MOBILE_DEFAULT_SSID,
  PROVIDER_PHONE_NAME,
  readShareAnswer,
  roleFromUserAgent,
  ROUTER_NAME,
  shareEndpoint,
  shareRequest,
  statusOf,
  type NetworkInfo,
  type ShareAnswer,
  type ShareRole,
  type ShareStatus,
} from "@/lib/mobile-rules";
import { readText, writeText } from "@/lib/storage";
import { useWrite } from "@/lib/swr/use-write";
import { ShareStatusBox } from "./share-status-box";
import { useMobileRouteClass } from "./use-mobile-route-class";

const inputClass =
  "h-11 w-full min-w-0 rounded-xl border border-white/15 bg-black/40 px-3 text-base text-white placeholder:text-white/40 focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-[#ff1e33]";

function Label({ htmlFor, children }: { htmlFor: string; children: ReactNode }) {
  return (
    <label htmlFor={htmlFor} className="block text-xs font-medium uppercase tracking-wide text-white/60">
      {children}
    </label>
  );
}

function TargetRow({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex items-baseline justify-between gap-3 py-1 text-sm">
      <dt className="text-white/60">{label}</dt>
      <dd className="min-w-0 break-all text-right font-mono text-white">{value}</dd>
    </div>
  );
}

const networkInfo = (): NetworkInfo | undefined =>
  (navigator as Navigator & { connection?: NetworkInfo }).connection ?? undefined;

export function MobilePage() {
  useMobileRouteClass();
  const id = useId();
  const write = useWrite();
  const [role, setRole] = useState<ShareRole>("provider");
  const [deviceName, setDeviceName] = useState(PROVIDER_PHONE_NAME);
  const [ssid, setSsid] = useState(MOBILE_DEFAULT_SSID);
  const [providerDevice, setProviderDevice] = useState(PROVIDER_PHONE_NAME);
  const [base, setBase] = useState("");
  const [connection, setConnection] = useState("checking");
  const [paired, setPaired] = useState(false);
  const [status, setStatus] = useState<ShareStatus>("idle");
  const [answer, setAnswer] = useState<ShareAnswer | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    const startRole = roleFromUserAgent(navigator.userAgent);
    setRole(startRole);
    setDeviceName(defaultDeviceName(startRole));
    setBase(readText(API_BASE_KEY) ?? "");
    setConnection(connectionLabel(networkInfo()));
  }, []);

  const chooseRole = (next: ShareRole) => {
    setRole(next);
    setDeviceName(defaultDeviceName(next));
  };

  const send = async () => {
    setStatus("requesting");
    setAnswer(null);
    setError(null);
    const request = shareRequest({ role, deviceName, ssid, providerDevice, connection, online: navigator.onLine });
    const typedBase = base.trim();
    const result = await write({
      action: "Request share approval",
      call: () => api.requestMobileWifiShare(request, shareEndpoint(typedBase)),
      onFailure: "quiet",
    });
    if (!result.ok) {
      setStatus("error");
      setError(result.error instanceof Error ? result.error.message : String(result.error));
      return;
    }
    if (typedBase !== "") writeText(API_BASE_KEY, typedBase);
    const decision = readShareAnswer(result.value);
    setAnswer(decision);
    const next = statusOf(decision);
    setStatus(next);
    if (next === "approved") setPaired(true);
  };

  const scanner = role === "scanner";
  const requesting = status === "requesting";

  return (
    <div className="min-h-screen bg-[#0a0a0b] px-4 py-6 text-white sm:px-6">
      <div className="mx-auto max-w-[980px]">
        <header className="flex flex-wrap items-center justify-between gap-3">
          <div className="flex min-w-0 items-center gap-3">
            <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-[#ff1e33]/15 text-[#ff5a6a]">
              <Smartphone className="h-5 w-5" aria-hidden="true" />
            </span>
            <div className="min-w-0">
              <p className="text-xs font-semibold uppercase tracking-widest text-[#ff5a6a]">Vellmoor Mobile</p>
              <h1 className="text-xl font-semibold">{scanner ? "Wi-Fi scan request" : "Wi-Fi share approval"}</h1>
            </div>
          </div>
          <span
            className={cn(
              "rounded-full px-3 py-1 text-xs font-medium ring-1 ring-inset",
              paired ? "bg-emerald-400/15 text-emerald-200 ring-emerald-400/40" : "bg-white/5 text-white/70 ring-white/15",
            )}
          >
            {paired ? "paired" : "unpaired"}
          </span>
        </header>

        <div className="mt-6 grid grid-cols-1 gap-6 md:grid-cols-2">
          <div className="space-y-4">
            <div>
              <Label htmlFor={`${id}-device`}>Device identity</Label>
              <input id={`${id}-device`} className={cn(inputClass, "mt-1.5")} value={deviceName} onChange={(e) => setDeviceName(e.target.value)} />
            </div>
            <div className="grid grid-cols-2 gap-2" role="group" aria-label="Role">
              {(
                [
                  ["provider", "Android provider"],
                  ["scanner", "iPhone scanner"],
                ] as const
              ).map(([value, label]) => (
                <button
                  key={value}
                  type="button"
                  aria-pressed={role === value}
                  onClick={() => chooseRole(value)}
                  className={cn(
                    "h-11 rounded-xl border px-3 text-sm font-medium transition-colors focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-[#ff1e33]",
                    role === value ? "border-[#ff1e33] bg-[#e00d20] text-white" : "border-white/15 bg-white/5 text-white/80 hover:bg-white/10",
                  )}
                >
                  {label}
                </button>
              ))}
            </div>
            {scanner && (
              <div>
                <Label htmlFor={`${id}-provider`}>Provider</Label>
                <input
                  id={`${id}-provider`}
                  className={cn(inputClass, "mt-1.5")}
                  value={providerDevice}
                  onChange={(e) => setProviderDevice(e.target.value)}
                />
              </div>
            )}
            <div className="grid grid-cols-2 gap-2">
              <div className="min-w-0 rounded-xl border border-white/15 bg-white/5 p-3">
                <p className="flex items-center gap-1.5 text-xs font-medium uppercase tracking-wide text-white/60">
                  <Wifi className="h-4 w-4" aria-hidden="true" />
                  Wi-Fi
                </p>
                <label htmlFor={`${id}-ssid`} className="sr-only">
                  Wi-Fi SSID
                </label>
                <input
                  id={`${id}-ssid`}
                  className="mt-1.5 h-9 w-full min-w-0 rounded-lg border border-white/15 bg-black/40 px-2 text-sm text-white focus-visible:outline-2 focus-visible:outline-[#ff1e33]"
                  value={ssid}
                  onChange={(e) => setSsid(e.target.value)}
                />
              </div>
              <div className="min-w-0 rounded-xl border border-white/15 bg-white/5 p-3">
                <p className="text-xs font-medium uppercase tracking-wide text-white/60">State</p>
                <p className="mt-2 break-words text-sm font-medium">{connection}</p>
              </div>
            </div>
            <section className="rounded-xl border border-white/15 bg-white/5 p-3" aria-labelledby={`${id}-target`}>
              <h2 id={`${id}-target`} className="flex items-center gap-1.5 text-xs font-medium uppercase tracking-wide text-white/60">
                <Router className="h-4 w-4" aria-hidden="true" />
                Target
              </h2>
              <dl className="mt-1 divide-y divide-white/10">
                {scanner ? (
                  <TargetRow label="Provider" value={providerDevice.trim() || PROVIDER_PHONE_NAME} />
                ) : (
                  <TargetRow label="Router" value={ROUTER_NAME} />
                )}
                <TargetRow label="Router" value={ROUTER_NAME} />
                <TargetRow label="Mesh node" value={MESH_NODE} />
              </dl>
            </section>
          </div>

          <div className="space-y-4">
            <ShareStatusBox status={status} role={role} answer={answer} error={error} />
            <button
              type="button"
              disabled={!canSend({ deviceName, ssid }, status)}
              onClick={() => void send()}
              className="inline-flex h-12 w-full items-center justify-center gap-2 rounded-xl bg-[#e00d20] px-4 text-base font-semibold text-white transition-colors hover:bg-[#c00a1b] focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-[#ff1e33] disabled:cursor-not-allowed disabled:opacity-50"
            >
              {requesting ? (
                <LoaderCircle className="h-5 w-5 animate-spin" aria-hidden="true" />
              ) : (
                <Send className="h-5 w-5" aria-hidden="true" />
              )}
              {requesting ? "Waiting for Wendmark" : "Request share approval"}
            </button>
            <div>
              <Label htmlFor={`${id}-base`}>Vellmoor API</Label>
              <input
                id={`${id}-base`}
                className={cn(inputClass, "mt-1.5 font-mono text-sm")}
                placeholder="default local API"
                inputMode="url"
                spellCheck={false}
                value={base}
                onChange={(e) => setBase(e.target.value)}
              />
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}
