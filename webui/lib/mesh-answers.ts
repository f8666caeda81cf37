// Readers for the mesh answers (see lib/fields.ts): a field of another type
// than expected is left out, a record without what identifies it is dropped.
import { bool, defined, fieldsOf, isFields, num, records, str, strings, type Fields } from "./fields";
import type {
  CreatedKey,
  MeshAuth,
  MeshDns,
  MeshHealth,
  MeshNode,
  MeshNodeList,
  MeshUser,
  PreauthKey,
  PreauthKeyList,
  UnlockResult,
} from "./mesh";

export function readMeshHealth(raw: unknown): MeshHealth {
  const f = fieldsOf(raw);
  return defined({ available: bool(f.available) ?? false, url: str(f.url), endpoint: str(f.endpoint) || undefined });
}

export function readMeshAuth(raw: unknown): MeshAuth {
  const f = fieldsOf(raw);
  return defined({ authorized: bool(f.authorized) ?? false, account: str(f.account) || undefined });
}

export function readUnlockResult(raw: unknown): UnlockResult {
  const f = fieldsOf(raw);
  return defined({ authorized: bool(f.authorized) ?? false, reason: str(f.reason) || undefined });
}

/** A node id is a number or a text the host uses in paths; either is kept as text. */
const idOf = (v: unknown): string | undefined => str(v) || (num(v) === undefined ? undefined : String(v));

function readNode(n: Fields): MeshNode | undefined {
  const id = idOf(n.id);
  const name = str(n.name);
  if (id === undefined || !name) return undefined;
  return defined({
    id,
    name,
    online: bool(n.online) ?? false,
    user: str(n.user) ?? "",
    user_email: str(n.user_email) || undefined,
    ipv4: str(n.ipv4) || undefined,
    ipv6: str(n.ipv6) || undefined,
    created_at: str(n.created_at) || undefined,
    last_seen: str(n.last_seen) || undefined,
    tags: strings(n.tags) ?? [],
  });
}

export function readMeshNodes(raw: unknown): MeshNodeList {
  const f = fieldsOf(raw);
  const nodes = records(f.nodes, readNode) ?? [];
  // An answer without the flag but with nodes is still a list of nodes.
  return defined({ available: bool(f.available) ?? isFields(raw), reason: str(f.reason) || undefined, nodes });
}

const number = (v: unknown) => num(v) ?? (typeof v === "string" && /^\d+$/.test(v) ? Number(v) : undefined);

function readDerp(raw: unknown): MeshDns["derp"] {
  const d = fieldsOf(raw);
  return defined({
    self_hosted: bool(d.self_hosted) ?? false,
    source: str(d.source) || undefined,
    regions: strings(d.regions),
    url: str(d.url) || undefined,
    cost_estimate_usd_per_month: num(d.cost_estimate_usd_per_month),
  });
}

export function readMeshDns(raw: unknown): MeshDns {
  const f = fieldsOf(raw);
  return defined({
    base_domain: str(f.base_domain),
    upstream: strings(f.upstream) ?? [],
    magic_dns: bool(f.magic_dns) ?? false,
    override_local_dns: bool(f.override_local_dns) ?? false,
    derp: readDerp(f.derp),
  });
}

export function readMeshUsers(raw: unknown): MeshUser[] {
  return (
    records(fieldsOf(raw).users, (u) => {
      const id = number(u.id);
      const name = str(u.name);
      return id === undefined || !name ? undefined : defined({ id, name, email: str(u.email) || undefined });
    }) ?? []
  );
}

function readKey(k: Fields): PreauthKey | undefined {
  const key = str(k.key);
  const user_id = number(k.user_id);
  if (!key || user_id === undefined) return undefined;
  return defined({
    user: str(k.user) ?? "",
    user_id,
    key,
    ephemeral: bool(k.ephemeral) ?? false,
    reusable: bool(k.reusable) ?? false,
    used: bool(k.used) ?? false,
    expiration: str(k.expiration) || undefined,
  });
}

export function readPreauthKeys(raw: unknown): PreauthKeyList {
  const f = fieldsOf(raw);
  return { available: bool(f.available) ?? false, keys: records(f.keys, readKey) ?? [] };
}

/** The created key; nothing when the answer lacks the key or the command. */
export function readCreatedKey(raw: unknown): CreatedKey | undefined {
  const f = fieldsOf(raw);
  const key = str(f.key);
  const install_cmd = str(f.install_cmd);
  if (!key || !install_cmd) return undefined;
  return defined({
    user: str(f.user) ?? "",
    key,
    install_cmd,
    expiration: str(f.expiration) || undefined,
    ephemeral: bool(f.ephemeral) ?? false,
    reusable: bool(f.reusable) ?? false,
  });
}
