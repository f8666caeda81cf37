// The Networking page's rules, without markup: what each part of the page
// shows for a given set of answers.
import type { CreatedKey, MeshDns, MeshNode, MeshNodeList, MeshUser, PreauthKey } from "./mesh";

/** The control server's URL as the header shows it: without "http://" or "https://". */
export const withoutScheme = (url: string) => url.replace(/^https?:\/\//, "");

/** The host part of a URL, for "Couldn't reach <host>". */
export function urlHost(url: string): string {
  const rest = withoutScheme(url);
  const end = rest.search(/[/?#]/);
  return end < 0 ? rest : rest.slice(0, end);
}

export type BadgeTone = "amber" | "emerald";

/** The endpoint badge: known deployments by name, anything else as it is. */
export function endpointBadge(endpoint: string): { text: string; tone: BadgeTone } {
  if (endpoint === "aws-failover") return { text: "AWS failover", tone: "amber" };
  return { text: endpoint, tone: "emerald" };
}

export type MainArea = "authorise" | "unreachable" | "loading" | "empty" | "peers";

/** Which of the page's five states the peer area is in; the first rule that holds wins. */
export function mainArea(s: {
  authLoaded: boolean;
  authorized: boolean;
  nodes: MeshNodeList | undefined;
  nodesError: unknown;
}): MainArea {
  const known = (s.nodes?.nodes.length ?? 0) > 0;
  if (s.authLoaded && !s.authorized && !known) return "authorise";
  if (s.nodesError !== undefined && s.nodesError !== null && !known) return "unreachable";
  if (s.nodes === undefined) return "loading";
  if (s.nodes.nodes.length === 0) return "empty";
  return "peers";
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/**
 * Why the node list could not be read, for the unreachable card: the list's
 * own reason, else the host's words from the error (a JSON body's `reason`,
 * or its text), else the whole message.
 */
export function errorDetail(nodes: MeshNodeList | undefined, error: unknown): string {
  if (nodes && !nodes.available && nodes.reason) return nodes.reason;
  if (error === undefined || error === null) return "unknown error";
  const message = messageOf(error);
  const m = /\s*->\s*\d+:\s*([\s\S]*)$/.exec(message);
  if (!m) return message;
  const rest = m[1].trim();
  try {
    const parsed: unknown = JSON.parse(rest);
    if (typeof parsed === "object" && parsed !== null && typeof (parsed as { reason?: unknown }).reason === "string") {
      return (parsed as { reason: string }).reason;
    }
  } catch {
    // Not JSON: the text itself.
  }
  return rest;
}

export type PeerKind = "phone" | "laptop" | "server" | "drive" | "activity";

/** The icon of a peer, from its name and tags. */
export function peerKind(node: Pick<MeshNode, "name" | "tags">): PeerKind {
  const name = node.name.toLowerCase();
  const tags = node.tags.join(" ").toLowerCase();
  if (name.includes("iphone") || name.includes("android") || tags.includes("ios") || tags.includes("mobile")) return "phone";
  if (name.includes("macbook") || name.includes("laptop")) return "laptop";
  if (tags.includes("mesh-vms") || name.includes("server") || name.includes("ambrel")) return "server";
  if (tags.includes("mesh-cts")) return "drive";
  return "activity";
}

/** Online peers first, then by name. */
export function sortPeers(nodes: readonly MeshNode[]): MeshNode[] {
  return [...nodes].sort((a, b) => (a.online === b.online ? a.name.localeCompare(b.name) : a.online ? -1 : 1));
}

export const tagLabel = (tag: string) => (tag.startsWith("tag:") ? tag.slice(4) : tag);

/** The owner's e-mail is worth a second look only when it says more than the user name. */
export const shownEmail = (node: Pick<MeshNode, "user" | "user_email">) =>
  node.user_email && node.user_email !== node.user ? node.user_email : undefined;

function span(s: number): string {
  if (s < 60) return `${s}s`;
  if (s < 3600) return `${Math.round(s / 60)}m`;
  if (s < 86400) return `${Math.round(s / 3600)}h`;
  if (s < 5_184_000) return `${Math.round(s / 86400)}d`;
  return `${Math.round(s / 2_592_000)}mo`;
}

const timeOf = (date: string | undefined) => (date === undefined ? NaN : new Date(date).getTime());

/** "5m ago"; "—" for a date that does not read; a date in the future is "0s ago". */
export function relativeAge(date: string | undefined, now: number): string {
  const t = timeOf(date);
  if (!Number.isFinite(t)) return "—";
  return `${span(Math.max(0, Math.round((now - t) / 1000)))} ago`;
}

/** What is left of a key: "3d from now", or "never" without an expiry. */
export function remainingTime(expiration: string | undefined, now: number): string {
  if (expiration === undefined) return "never";
  const t = timeOf(expiration);
  if (!Number.isFinite(t)) return "—";
  return `${span(Math.max(0, Math.round((t - now) / 1000)))} from now`;
}

/** The full local date and time, for tooltips. */
export function localDateTime(date: string): string {
  const t = timeOf(date);
  return Number.isFinite(t) ? new Date(t).toLocaleString() : date;
}

export type TileIcon = "globe" | "tower-cell" | "wand" | "satellite" | "dollar";
export type TileAccent = "brand" | "ok" | "muted";

export interface DnsTile {
  label: string;
  icon: TileIcon;
  value: string;
  hint: string;
  accent: TileAccent;
}

/** The DNS strip's tiles; "Cost" only when the host estimates one. */
export function dnsTiles(dns: MeshDns): DnsTile[] {
  const derp = dns.derp;
  const tiles: DnsTile[] = [
    { label: "Base domain", icon: "globe", value: dns.base_domain ?? "", hint: "tailnet split-DNS suffix", accent: "brand" },
    {
      label: "Upstream",
      icon: "tower-cell",
      value: dns.upstream.length > 0 ? dns.upstream.join(", ") : "—",
      hint: "resolver for non-tailnet names",
      accent: "brand",
    },
    {
      label: "Magic DNS",
      icon: "wand",
      value: dns.magic_dns ? "on" : "off",
      hint: dns.override_local_dns ? "overrides local DNS" : "additive only",
      accent: dns.magic_dns ? "ok" : "muted",
    },
    {
      label: "DERP",
      icon: "satellite",
      value: derp.self_hosted ? (derp.source ?? "") : "tailscale public",
      hint:
        derp.regions && derp.regions.length > 0
          ? derp.regions.join(" · ")
          : (derp.url ?? (derp.self_hosted ? "operator-run relays" : "Tailscale Inc. DERP fleet")),
      accent: derp.self_hosted ? "brand" : "muted",
    },
  ];
  if (derp.cost_estimate_usd_per_month !== undefined) {
    tiles.push({
      label: "Cost",
      icon: "dollar",
      value: `~$${derp.cost_estimate_usd_per_month}/mo`,
      hint: "DERP fleet: 3 × Fargate Spot ARM + secrets + S3",
      accent: "brand",
    });
  }
  return tiles;
}

export const tileTooltip = (t: DnsTile) => `${t.label}: ${t.value} · ${t.hint}`;

/** "(1 unused key)", "(3 unused keys)". */
export const unusedKeysText = (count: number) => `(${count} unused ${count === 1 ? "key" : "keys"})`;

export interface KeyFlag {
  label: string;
  tone: "emerald" | "muted";
}

export function keyFlags(key: Pick<PreauthKey, "ephemeral" | "reusable" | "used">): KeyFlag[] {
  const flags: KeyFlag[] = [];
  if (key.ephemeral) flags.push({ label: "ephemeral", tone: "emerald" });
  if (key.reusable) flags.push({ label: "reusable", tone: "emerald" });
  if (key.used) flags.push({ label: "used", tone: "muted" });
  if (flags.length === 0) flags.push({ label: "single-use", tone: "muted" });
  return flags;
}

/** A key as the table shows it: its first 16 characters, then "…". */
export const shortKey = (key: string) => `${key.slice(0, 16)}…`;

export const EXPIRY_CHOICES: readonly { label: string; hours: number }[] = [
  { label: "1 hour", hours: 1 },
  { label: "24 hours", hours: 24 },
  { label: "7 days", hours: 168 },
  { label: "30 days", hours: 720 },
  { label: "Never", hours: 0 },
];

export const userChoiceLabel = (u: MeshUser) => (u.email ? `${u.name} · ${u.email}` : u.name);

/** What follows the expiry in the enrolment result: ", ephemeral" and the use. */
export const keyUseText = (k: Pick<CreatedKey, "ephemeral" | "reusable">) =>
  `${k.ephemeral ? ", ephemeral" : ""}${k.reusable ? ", reusable" : ", single-use"}.`;

/** A refusal of the 1Password CLI that the one-time setup cures. */
export const needsCliSetup = (error: string) => error.toLowerCase().includes("integrate with 1password cli");
