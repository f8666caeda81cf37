// Reads the alerts agent's answers field by field (see lib/fields.ts): an
// entry without its id is dropped, a field of the wrong type is left out.
import { defined, fieldsOf, num, records, str, strings } from "./fields";
import type { AlertCatalogAnswer, AlertDevicesAnswer, AlertsHealthAnswer } from "./alerts-rules";

export function readAlertCatalog(raw: unknown): AlertCatalogAnswer {
  const f = fieldsOf(raw);
  return defined({
    catalog: records(f.catalog, (a) => {
      const id = str(a.id);
      if (!id) return undefined;
      return defined({
        id,
        category: str(a.category),
        title: str(a.title),
        desc: str(a.desc),
        default_ntfy_topic: str(a.default_ntfy_topic),
      });
    }),
    agent: str(f.agent),
  });
}

export function readAlertDevices(raw: unknown): AlertDevicesAnswer {
  const f = fieldsOf(raw);
  return defined({
    devices: records(f.devices, (d) => {
      const device_id = str(d.device_id);
      if (!device_id) return undefined;
      return defined({
        device_id,
        name: str(d.name),
        platform: str(d.platform),
        subscriptions: strings(d.subscriptions) ?? [],
        last_seen: num(d.last_seen),
      });
    }),
    agent: str(f.agent),
  });
}

export function readAlertsHealth(raw: unknown): AlertsHealthAnswer {
  const f = fieldsOf(raw);
  return defined({ dot: str(f.dot), status: str(f.status) });
}
