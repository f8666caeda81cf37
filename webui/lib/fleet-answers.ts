// Readers for the answers the dashboard and the creation pages read besides
// the VM records (see lib/fields.ts): containers, the memory policy, the
// templates and the fleet's fit verdicts.
import { defined, fieldsOf, isFields, num, records, str } from "./fields";
import type { MemoryPolicy } from "./host-gauges";
import type { FitVerdict } from "./vm";
import { readFit } from "./vm-answers";

export interface Container {
  name: string;
  state?: string;
  runtime?: string;
  image?: string;
}

export interface ContainerList {
  count: number;
  containers: Container[];
}

/** "running" and "started" count as up. */
export const isContainerUp = (c: Pick<Container, "state">) => c.state === "running" || c.state === "started";

export function readContainerList(raw: unknown): ContainerList {
  const f = fieldsOf(raw);
  const containers =
    records(f.containers, (c) => {
      const name = str(c.name);
      return name ? defined({ name, state: str(c.state), runtime: str(c.runtime), image: str(c.image) }) : undefined;
    }) ?? [];
  return { count: num(f.count) ?? containers.length, containers };
}

export function readMemoryPolicy(raw: unknown): MemoryPolicy {
  return defined({ total_vm_cap_mb: num(fieldsOf(raw).total_vm_cap_mb) });
}

export interface TemplateEntry {
  id: string;
  label: string;
  summary: string;
  source_vm: string;
}

/** The templates to clone from; an entry without an id or a source VM cannot be chosen and is dropped. */
export function readTemplates(raw: unknown): TemplateEntry[] {
  return (
    records(raw, (t) => {
      const id = str(t.id);
      const source = str(t.source_vm);
      if (!id || !source) return undefined;
      return { id, label: str(t.label) || id, summary: str(t.summary) ?? "", source_vm: source };
    }) ?? []
  );
}

/** The fleet's verdicts by VM name; names whose verdict is unreadable are left out. */
export function readFitMap(raw: unknown): Map<string, FitVerdict> {
  const out = new Map<string, FitVerdict>();
  if (!isFields(raw)) return out;
  for (const [name, value] of Object.entries(raw)) {
    const fit = readFit(value);
    if (fit) out.set(name, fit);
  }
  return out;
}

/** The answer of a clone or an import: the new VM's name, or the one asked for when the host did not say. */
export const createdName = (raw: unknown, asked: string) => str(fieldsOf(raw).name) || asked;
