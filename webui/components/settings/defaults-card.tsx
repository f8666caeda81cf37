"use client";

import { Cpu, Info, MemoryStick, Server } from "lucide-react";
import { useEffect, useId, useState } from "react";
import { inputClass } from "@/components/create/form-field";
import { Button } from "@/components/ui/button";
import { Card } from "@/components/ui/card";
import { DEFAULT_PREFS, loadPrefs, savePrefs, type Prefs } from "@/lib/prefs";
import { typedNumber } from "@/lib/settings-rules";
import { useHost } from "@/lib/swr/use-host";
import { useTemplates } from "@/lib/swr/use-templates";
import { toast } from "@/lib/toast";
import { SettingsField } from "./settings-field";

/** What the New VM wizard starts with, kept in this browser and saved on every change. */
export function DefaultsCard() {
  const templates = useTemplates();
  const host = useHost(0);
  const id = useId();
  const [prefs, setPrefs] = useState<Prefs>({ ...DEFAULT_PREFS });
  // The number fields show what is typed, also while it is no number yet.
  const [ramText, setRamText] = useState(String(DEFAULT_PREFS.defaultRamGb));
  const [cpuText, setCpuText] = useState(String(DEFAULT_PREFS.defaultVcpus));

  const show = (p: Prefs) => {
    setPrefs(p);
    setRamText(String(p.defaultRamGb));
    setCpuText(String(p.defaultVcpus));
  };
  useEffect(() => show(loadPrefs()), []);

  const maxRam = Math.floor((host.data?.memory.total_mb ?? 65536) / 1024);
  const maxCpus = host.data?.cpu.cores ?? 16;
  const osChoices = templates.data ?? [];
  // A stored template the host no longer offers stays selectable as it is.
  const unknownOs = !osChoices.some((t) => t.id === prefs.defaultOsId);

  const typed = (text: string, setText: (t: string) => void, field: "defaultRamGb" | "defaultVcpus") => {
    setText(text);
    const n = typedNumber(text);
    if (n !== null) setPrefs(savePrefs({ [field]: n }));
  };

  return (
    <Card title="Defaults for new VMs" description="Pre-filled when you open the New VM wizard. Override per-VM there.">
      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
        <SettingsField icon={Server} label="Operating system" htmlFor={`${id}-os`}>
          <select
            id={`${id}-os`}
            className={inputClass}
            value={prefs.defaultOsId}
            onChange={(e) => setPrefs(savePrefs({ defaultOsId: e.target.value }))}
          >
            {unknownOs && <option value={prefs.defaultOsId}>{prefs.defaultOsId}</option>}
            {osChoices.map((t) => (
              <option key={t.id} value={t.id}>
                {t.label}
              </option>
            ))}
          </select>
        </SettingsField>
        <SettingsField icon={MemoryStick} label="RAM (GiB)" htmlFor={`${id}-ram`}>
          <input
            id={`${id}-ram`}
            type="number"
            min={1}
            max={maxRam}
            className={inputClass}
            value={ramText}
            onChange={(e) => typed(e.target.value, setRamText, "defaultRamGb")}
          />
        </SettingsField>
        <SettingsField icon={Cpu} label="vCPUs" htmlFor={`${id}-cpus`}>
          <input
            id={`${id}-cpus`}
            type="number"
            min={1}
            max={maxCpus}
            className={inputClass}
            value={cpuText}
            onChange={(e) => typed(e.target.value, setCpuText, "defaultVcpus")}
          />
        </SettingsField>
        <SettingsField icon={Info} label="Login user" htmlFor={`${id}-user`}>
          <input
            id={`${id}-user`}
            className={`${inputClass} font-mono`}
            value={prefs.defaultUsername}
            autoComplete="off"
            spellCheck={false}
            onChange={(e) => setPrefs(savePrefs({ defaultUsername: e.target.value }))}
          />
        </SettingsField>
      </div>
      <div className="mt-4 flex flex-wrap items-center gap-3 border-t border-line pt-4">
        <Button
          variant="ghost"
          size="sm"
          onClick={() => {
            show(savePrefs({ ...DEFAULT_PREFS }));
            toast.ok("Defaults reset.");
          }}
        >
          Reset to defaults
        </Button>
        <span className="text-xs text-fg-muted">Saves automatically as you type.</span>
      </div>
    </Card>
  );
}
