"use client";

import { MemoryStick, Server, ShieldCheck, TriangleAlert } from "lucide-react";
import { useEffect, useId, useState } from "react";
import { inputClass } from "@/components/create/form-field";
import { Button } from "@/components/ui/button";
import { Card } from "@/components/ui/card";
import { Code } from "@/components/ui/code";
import { api } from "@/lib/api";
import { messageOf } from "@/lib/clipboard";
import type { Enforcement } from "@/lib/settings";
import {
  capShare,
  ENFORCEMENT_CHOICES,
  exceedWarning,
  formToPolicy,
  gib0,
  gib1,
  hostTotalGb,
  MEMORY_FORM_DEFAULTS,
  policyToForm,
  type MemoryForm,
} from "@/lib/settings-rules";
import { useHost } from "@/lib/swr/use-host";
import { MEMORY_POLICY_KEY } from "@/lib/swr/use-memory-policy";
import { useMemoryPolicyRecord } from "@/lib/swr/use-memory-policy-record";
import { useWrite } from "@/lib/swr/use-write";
import { toast } from "@/lib/toast";
import { SettingsField } from "./settings-field";

export function MemoryPolicyCard() {
  const policy = useMemoryPolicyRecord();
  const host = useHost(0);
  const write = useWrite();
  const id = useId();
  const [form, setForm] = useState<MemoryForm>({ ...MEMORY_FORM_DEFAULTS });
  const [dirty, setDirty] = useState(false);
  const [saving, setSaving] = useState(false);

  // Only a change of the stored values resets the form: a poll that brings
  // the same values leaves an edit in progress alone.
  const cap = policy?.total_vm_cap_mb;
  const reserve = policy?.host_reserve_mb;
  const enforcement = policy?.enforcement;
  useEffect(() => {
    if (cap === undefined || reserve === undefined || enforcement === undefined) return;
    setForm(policyToForm({ total_vm_cap_mb: cap, host_reserve_mb: reserve, enforcement }));
    setDirty(false);
  }, [cap, reserve, enforcement]);

  const hostGb = hostTotalGb(host.data?.memory.total_mb);
  const edit = (changes: Partial<MemoryForm>) => {
    setForm((f) => ({ ...f, ...changes }));
    setDirty(true);
  };
  const warning = exceedWarning(form, hostGb);
  const loadedCap = policy?.total_vm_cap_mb ?? 1;

  const save = async () => {
    setSaving(true);
    const result = await write({
      action: "Save",
      call: () => api.setMemoryPolicy(formToPolicy(form)),
      revalidate: [MEMORY_POLICY_KEY],
      onFailure: "quiet",
    });
    setSaving(false);
    if (result.ok) toast.ok("Memory policy saved.");
    else toast.error(messageOf(result.error));
  };

  return (
    <Card
      title="Memory policy"
      description="Cap on the sum of all VMs' max memory. Checked when starting a VM, so the host can't be oversubscribed. Per-VM allocations live in libvirt — this is the rule libvirt itself doesn't enforce."
    >
      <div className="space-y-5">
        {policy?.over_cap && (
          <div role="alert" className="flex items-start gap-2 rounded-lg border border-error-500/40 bg-error-500/10 px-3 py-2 text-sm text-fg-error">
            <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0" aria-hidden="true" />
            <div>
              <div className="font-medium">Drift: libvirt is over the cap.</div>
              <div>
                Persisted VM allocations total {gib0(policy.persisted_mb)} GiB but the cap is {form.capGb} GiB. Trim a VM with{" "}
                <Code>virsh setmaxmem &lt;vm&gt; &lt;GiB&gt;G --config</Code> and restart it.
              </div>
            </div>
          </div>
        )}
        <div className="grid grid-cols-1 gap-4 sm:grid-cols-3">
          <SettingsField icon={MemoryStick} label="Total VM cap (GiB)" htmlFor={`${id}-cap`}>
            <input
              id={`${id}-cap`}
              type="number"
              min={1}
              max={hostGb}
              className={inputClass}
              value={form.capGb}
              onChange={(e) => edit({ capGb: Number(e.target.value) })}
            />
          </SettingsField>
          <SettingsField icon={Server} label="Host reserve (GiB)" htmlFor={`${id}-reserve`}>
            <input
              id={`${id}-reserve`}
              type="number"
              min={0}
              max={hostGb}
              className={inputClass}
              value={form.reserveGb}
              onChange={(e) => edit({ reserveGb: Number(e.target.value) })}
            />
          </SettingsField>
          <SettingsField icon={ShieldCheck} label="Enforcement" htmlFor={`${id}-enforcement`}>
            <select
              id={`${id}-enforcement`}
              className={inputClass}
              value={form.enforcement}
              onChange={(e) => edit({ enforcement: e.target.value as Enforcement })}
            >
              {ENFORCEMENT_CHOICES.map((c) => (
                <option key={c.value} value={c.value}>
                  {c.label}
                </option>
              ))}
            </select>
          </SettingsField>
        </div>
        {warning && (
          <p className="flex items-start gap-1.5 text-sm text-fg-warning">
            <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0" aria-hidden="true" />
            {warning}
          </p>
        )}
        <div className="space-y-1.5">
          <div className="flex flex-wrap items-baseline justify-between gap-x-3 text-xs text-fg-muted">
            <span>Allocations vs cap</span>
            <span>
              running <b className="text-fg-default">{gib1(policy?.running_mb)}</b> · persisted{" "}
              <b className="text-fg-default">{gib1(policy?.persisted_mb)}</b> / cap <b className="text-fg-default">{form.capGb}</b> GiB
            </span>
          </div>
          <div className="relative h-1.5 overflow-hidden rounded-full bg-surface-mute">
            <div
              className="absolute inset-y-0 left-0 rounded-full bg-brand-500/40"
              style={{ width: `${capShare(policy?.persisted_mb, loadedCap)}%` }}
              title={`persisted ${gib1(policy?.persisted_mb)} GiB`}
            />
            <div
              className="absolute inset-y-0 left-0 rounded-full bg-brand-500"
              style={{ width: `${capShare(policy?.running_mb, loadedCap)}%` }}
              title={`running ${gib1(policy?.running_mb)} GiB`}
            />
          </div>
        </div>
        <div className="flex flex-wrap items-center gap-3 border-t border-line pt-4">
          <Button variant="primary" size="sm" disabled={!dirty || saving} onClick={() => void save()}>
            {saving ? "Saving…" : "Save changes"}
          </Button>
          <span className="text-xs text-fg-muted">
            Persists to <Code>~/.config/vellmoor/prefs.json</Code>. Survives webapp restarts.
          </span>
        </div>
      </div>
    </Card>
  );
}
