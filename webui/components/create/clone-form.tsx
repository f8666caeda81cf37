"use client";

import { useRouter } from "next/navigation";
import { useEffect, useId, useState, type FormEvent } from "react";
import { Button } from "@/components/ui/button";
import { api } from "@/lib/api";
import { cloneFormProblems, isValidLoginUser, isValidPassword, isValidVmName, RAM_CHOICES_GIB, VCPU_CHOICES } from "@/lib/create-rules";
import { createdName } from "@/lib/fleet-answers";
import { DEFAULT_PREFS, loadPrefs } from "@/lib/prefs";
import { useTemplates } from "@/lib/swr/use-templates";
import { VMS_KEY } from "@/lib/swr/use-vms";
import { useWrite } from "@/lib/swr/use-write";
import { FormError, FormField, inputClass } from "./form-field";
import { SegmentedChoice } from "./segmented-choice";
import { TemplatePicker } from "./template-picker";

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));
const code = "rounded bg-surface-mute px-1 py-0.5 font-mono text-xs text-fg-default";

/** Clones a VM from a template; a failed attempt keeps everything typed, the passwords too. */
export function CloneForm() {
  const router = useRouter();
  const write = useWrite();
  const templates = useTemplates();
  const id = useId();
  const [osId, setOsId] = useState("ubuntu");
  const [name, setName] = useState("");
  const [user, setUser] = useState(DEFAULT_PREFS.defaultUsername);
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [ramGb, setRamGb] = useState(16);
  const [vcpus, setVcpus] = useState(8);
  const [role, setRole] = useState("");
  const [submitting, setSubmitting] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    const p = loadPrefs();
    setOsId(p.defaultOsId);
    setUser(p.defaultUsername);
    setRamGb(p.defaultRamGb);
    setVcpus(p.defaultVcpus);
  }, []);

  const template = templates.data?.find((t) => t.id === osId);
  const problems = cloneFormProblems({ name, user, password, confirmation });
  const valid = isValidVmName(name) && isValidLoginUser(user) && isValidPassword(password, confirmation) && template !== undefined;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!valid || submitting || !template) return;
    setError(null);
    setSubmitting(true);
    const result = await write({
      action: "Clone",
      call: () => api.cloneFromTemplate({ source: template.source_vm, name, username: user, password, ram_mb: ramGb * 1024, vcpus, role }),
      revalidate: [VMS_KEY],
      onFailure: "quiet",
    });
    if (result.ok) {
      // The page stays busy until the detail page has taken over.
      router.push(`/vm?name=${encodeURIComponent(createdName(result.value, name))}&fresh=1`);
      return;
    }
    setError(messageOf(result.error));
    setSubmitting(false);
  };

  const describedBy = (field: string, problem?: string) => (problem ? `${id}-${field}-problem` : undefined);

  return (
    <form onSubmit={submit} className="space-y-5">
      <FormField label="Operating system" hint="Cloned from a long-lived libvirt domain. Add more by editing TEMPLATES in webapp/app.">
        <TemplatePicker templates={templates.data} selected={osId} onSelect={setOsId} />
      </FormField>

      <div className="grid grid-cols-1 gap-5 sm:grid-cols-2">
        <FormField label="Name" hint="Hostname + libvirt domain name. Letters, numbers, dot, dash, underscore." htmlFor={`${id}-name`} problem={problems.name}>
          <input
            id={`${id}-name`}
            className={`${inputClass} font-mono`}
            placeholder="e.g. llmops"
            autoComplete="off"
            spellCheck={false}
            required
            value={name}
            aria-invalid={problems.name !== undefined}
            aria-describedby={describedBy("name", problems.name)}
            onChange={(e) => setName(e.target.value)}
          />
        </FormField>
        <FormField label="Login user" hint="Created by cloud-init with passwordless sudo and your SSH key." htmlFor={`${id}-user`} problem={problems.user}>
          <input
            id={`${id}-user`}
            className={`${inputClass} font-mono`}
            placeholder={`e.g. ${DEFAULT_PREFS.defaultUsername}`}
            autoComplete="off"
            spellCheck={false}
            required
            value={user}
            aria-invalid={problems.user !== undefined}
            aria-describedby={describedBy("user", problems.user)}
            onChange={(e) => setUser(e.target.value)}
          />
        </FormField>
      </div>

      <div className="grid grid-cols-1 gap-5 sm:grid-cols-2">
        <FormField label="Password" hint="≥ 8 chars. Applied by cloud-init before first login. SSH password auth on." htmlFor={`${id}-password`} problem={problems.password}>
          <input
            id={`${id}-password`}
            type="password"
            className={inputClass}
            autoComplete="new-password"
            required
            value={password}
            aria-invalid={problems.password !== undefined}
            aria-describedby={describedBy("password", problems.password)}
            onChange={(e) => setPassword(e.target.value)}
          />
        </FormField>
        <FormField label="Confirm password" htmlFor={`${id}-confirmation`} problem={problems.confirmation}>
          <input
            id={`${id}-confirmation`}
            type="password"
            className={inputClass}
            autoComplete="new-password"
            required
            value={confirmation}
            aria-invalid={problems.confirmation !== undefined}
            aria-describedby={describedBy("confirmation", problems.confirmation)}
            onChange={(e) => setConfirmation(e.target.value)}
          />
        </FormField>
      </div>

      <div className="grid grid-cols-1 gap-5 sm:grid-cols-2">
        <FormField label="RAM" hint="Live snapshots capture the full allocation.">
          <SegmentedChoice label="RAM" choices={RAM_CHOICES_GIB} value={ramGb} suffix=" GiB" onChange={setRamGb} />
        </FormField>
        <FormField label="vCPUs" hint="Host has 10 cores (2 efficiency + 8 performance).">
          <SegmentedChoice label="vCPUs" choices={VCPU_CHOICES} value={vcpus} onChange={setVcpus} />
        </FormField>
      </div>

      <FormField label="Role / description" hint="Optional free text. Stored in libvirt's <description> and shown on the list." htmlFor={`${id}-role`}>
        <input id={`${id}-role`} className={inputClass} placeholder="e.g. internal docs portal" value={role} onChange={(e) => setRole(e.target.value)} />
      </FormField>

      {error !== null && <FormError message={error} />}

      <div className="flex flex-wrap items-center gap-3 border-t border-line pt-4">
        <Button type="submit" variant="primary" disabled={!valid || submitting}>
          {submitting ? "Creating…" : "Create VM"}
        </Button>
        <p className="min-w-0 text-sm text-fg-muted">
          {template && isValidVmName(name) ? (
            <>
              Will clone <code className={code}>{template.source_vm}</code> → <code className={`${code} break-all`}>{name}</code>, {vcpus} vCPU, {ramGb} GiB RAM.
            </>
          ) : (
            "Pick an OS and name to enable."
          )}
        </p>
      </div>
    </form>
  );
}
