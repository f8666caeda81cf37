"use client";

import { FileDown, LoaderCircle } from "lucide-react";
import { useRouter } from "next/navigation";
import { useId, useState, type FormEvent } from "react";
import { Button } from "@/components/ui/button";
import { api } from "@/lib/api";
import { IMPORT_OS_CHOICES, imagePathProblem, isValidImagePath, isValidVmName } from "@/lib/create-rules";
import { createdName } from "@/lib/fleet-answers";
import { toast } from "@/lib/toast";
import { VMS_KEY } from "@/lib/swr/use-vms";
import { useWrite } from "@/lib/swr/use-write";
import { FormError, FormField, inputClass } from "./form-field";

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** Imports a disk image of this host as a new VM; a failed attempt keeps everything typed. */
export function ImportForm() {
  const router = useRouter();
  const write = useWrite();
  const id = useId();
  const [path, setPath] = useState("");
  const [name, setName] = useState("");
  const [ramGb, setRamGb] = useState("4");
  const [vcpus, setVcpus] = useState("4");
  const [osinfo, setOsinfo] = useState("ubuntu24.04");
  const [title, setTitle] = useState("");
  const [description, setDescription] = useState("");
  const [importing, setImporting] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const pathProblem = imagePathProblem(path);
  const valid = isValidVmName(name) && isValidImagePath(path);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!valid || importing) return;
    setError(null);
    setImporting(true);
    const result = await write({
      action: "Import",
      call: () =>
        api.importImage({ name, image_path: path, ram_mb: Number(ramGb) * 1024, vcpus: Number(vcpus), osinfo, title, description }),
      revalidate: [VMS_KEY],
      onFailure: "quiet",
    });
    if (result.ok) {
      const made = createdName(result.value, name);
      toast.ok(`Imported ${made}`);
      router.push(`/vm?name=${encodeURIComponent(made)}`);
      return;
    }
    setError(messageOf(result.error));
    setImporting(false);
  };

  return (
    <form onSubmit={submit} className="space-y-5">
      <FormField label="Image path" hint="Absolute path on this host. Must be qcow2, raw, or img." htmlFor={`${id}-path`} problem={pathProblem}>
        <input
          id={`${id}-path`}
          className={`${inputClass} font-mono`}
          placeholder="/var/tmp/restored-vm.qcow2"
          autoComplete="off"
          spellCheck={false}
          required
          value={path}
          aria-invalid={pathProblem !== undefined}
          aria-describedby={pathProblem ? `${id}-path-problem` : undefined}
          onChange={(e) => setPath(e.target.value)}
        />
      </FormField>

      <div className="grid grid-cols-1 gap-5 sm:grid-cols-2">
        <FormField label="Name" hint="Hostname + libvirt domain name." htmlFor={`${id}-name`}>
          <input
            id={`${id}-name`}
            className={`${inputClass} font-mono`}
            placeholder="e.g. restored-prod-tollhaven"
            autoComplete="off"
            spellCheck={false}
            required
            value={name}
            onChange={(e) => setName(e.target.value)}
          />
        </FormField>
        <FormField label="OS info" hint="libvirt uses this for sane defaults; pick the closest match." htmlFor={`${id}-os`}>
          <select id={`${id}-os`} className={inputClass} value={osinfo} onChange={(e) => setOsinfo(e.target.value)}>
            {IMPORT_OS_CHOICES.map((o) => (
              <option key={o.id} value={o.id}>
                {o.label}
              </option>
            ))}
          </select>
        </FormField>
      </div>

      <div className="grid grid-cols-1 gap-5 sm:grid-cols-2">
        <FormField label="RAM (GiB)" htmlFor={`${id}-ram`}>
          <input id={`${id}-ram`} type="number" min={1} max={128} step={1} required className={inputClass} value={ramGb} onChange={(e) => setRamGb(e.target.value)} />
        </FormField>
        <FormField label="vCPUs" htmlFor={`${id}-vcpus`}>
          <input id={`${id}-vcpus`} type="number" min={1} max={32} step={1} required className={inputClass} value={vcpus} onChange={(e) => setVcpus(e.target.value)} />
        </FormField>
      </div>

      <FormField label="Title" hint="Optional. Prefix with [template] to mark this image as a template." htmlFor={`${id}-title`}>
        <input id={`${id}-title`} className={inputClass} value={title} onChange={(e) => setTitle(e.target.value)} />
      </FormField>
      <FormField label="Description" hint="Optional. Free text — origin, owner, anything you want stamped." htmlFor={`${id}-description`}>
        <input
          id={`${id}-description`}
          className={inputClass}
          placeholder="restored from PBS snapshot 2026-05-03/vm/100/0"
          value={description}
          onChange={(e) => setDescription(e.target.value)}
        />
      </FormField>

      {error !== null && <FormError message={error} />}
      {importing && (
        <div role="status" className="flex items-start gap-2 rounded-lg border border-line bg-surface-subtle px-3 py-2 text-sm text-fg-muted">
          <LoaderCircle className="mt-0.5 h-4 w-4 shrink-0 animate-spin" aria-hidden="true" />
          Copying the image into the libvirt store — large images can take a few minutes. Keep this page open.
        </div>
      )}

      <div className="flex flex-wrap items-center gap-3 border-t border-line pt-4">
        <Button type="submit" variant="primary" icon={importing ? undefined : FileDown} disabled={!valid || importing} className="[&>span]:inline">
          {importing ? "Importing…" : "Import"}
        </Button>
        <p className="min-w-0 text-sm text-fg-muted">The image is copied into ~/.local/share/libvirt/images/.</p>
      </div>
    </form>
  );
}
