// Reads the clouds endpoints' JSON into the console's types (see lib/fields.ts).
import type { CloudProviderKey } from "./cloud-providers";
import type { AddedAccount, CloudAccount, CloudAccounts, CloudAsset, ResourceLogs, TokenCheck } from "./clouds";
import { bool, defined, fieldsOf, num, records, str } from "./fields";

const provider = (v: unknown): CloudProviderKey | undefined => (v === "digitalocean" || v === "aws" ? v : undefined);
const resourceLogs = (v: unknown): ResourceLogs | undefined =>
  v === "streaming" || v === "unreachable" || v === "pending" ? v : undefined;

/** An account of a provider the console does not know, or without a label, is left out. */
export function readCloudAccounts(raw: unknown): CloudAccounts {
  const f = fieldsOf(raw);
  return defined({
    providers: Array.isArray(f.providers) ? f.providers.length : undefined,
    accounts:
      records<CloudAccount>(f.accounts, (a) => {
        const p = provider(a.provider);
        const label = str(a.label);
        if (!p || !label) return undefined;
        return defined({
          provider: p,
          label,
          instances: num(a.instances),
          running: num(a.running),
          ssh_key_present: bool(a.ssh_key_present),
          managed: bool(a.managed),
        });
      }) ?? [],
  });
}

export function readCloudAssets(raw: unknown): CloudAsset[] {
  return (
    records<CloudAsset>(fieldsOf(raw).assets, (a) => {
      const p = provider(a.provider);
      const name = str(a.name);
      if (!p || !name) return undefined;
      return defined({
        provider: p,
        name,
        public_ip: str(a.public_ip),
        region: str(a.region),
        resource_logs: resourceLogs(a.resource_logs),
        tailnet: bool(a.tailnet),
        managed: bool(a.managed),
      });
    }) ?? []
  );
}

export function readTokenCheck(raw: unknown): TokenCheck {
  const f = fieldsOf(raw);
  return defined({ ok: f.ok === true, droplets: num(f.droplets), email: str(f.email), error: str(f.error) });
}

export function readAddedAccount(raw: unknown): AddedAccount {
  const f = fieldsOf(raw);
  return defined({ label: str(f.label), droplets: num(f.droplets) });
}
