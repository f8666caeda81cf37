"use client";

import { Camera, Plus, Trash2, Undo2 } from "lucide-react";
import { useId, useState } from "react";
import { Button } from "@/components/ui/button";
import { IconButton } from "@/components/ui/icon-button";
import { SkeletonLines } from "@/components/ui/skeleton";
import { api } from "@/lib/api";
import { snapshotsKey, useSnapshots } from "@/lib/swr/use-snapshots";
import { vmKey } from "@/lib/swr/use-vm";
import { useWrite } from "@/lib/swr/use-write";
import type { Snapshot } from "@/lib/vm";
import {
  deleteSnapshotConfirmText,
  isSnapshotName,
  revertConfirmText,
  snapshotTime,
  snapshotTooltip,
} from "@/lib/vm-detail";

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));
const inputClass =
  "h-8 w-full rounded-md border border-line bg-surface px-2 text-sm text-foreground placeholder:text-fg-faint focus:border-brand-500 focus:outline-none";

interface FormValues {
  name: string;
  description: string;
  live: boolean;
  error: string | null;
}

const EMPTY_FORM: FormValues = { name: "", description: "", live: true, error: null };

function SnapshotForm({
  vm,
  values,
  onChange,
  onClose,
}: {
  vm: string;
  values: FormValues;
  onChange: (change: Partial<FormValues>) => void;
  onClose: () => void;
}) {
  const { name, description, live, error } = values;
  const write = useWrite();
  const id = useId();
  const valid = isSnapshotName(name);

  const capture = async () => {
    onChange({ error: null });
    const result = await write({
      action: "Snapshot",
      call: () => api.createSnapshot(vm, { name, description, live }),
      revalidate: [snapshotsKey(vm)],
      onFailure: "quiet",
    });
    if (!result.ok) {
      onChange({ error: messageOf(result.error) });
      return;
    }
    onChange({ name: "", description: "" });
    onClose();
  };

  return (
    <form
      className="space-y-2"
      onSubmit={(e) => {
        e.preventDefault();
        if (valid) void capture();
      }}
    >
      <input
        aria-label="Snapshot name"
        autoFocus
        value={name}
        onChange={(e) => onChange({ name: e.target.value })}
        placeholder="name (e.g. pre-upgrade)"
        className={inputClass}
      />
      <input
        aria-label="Snapshot description"
        value={description}
        onChange={(e) => onChange({ description: e.target.value })}
        placeholder="description (optional)"
        className={inputClass}
      />
      <label htmlFor={`${id}-live`} className="flex items-center gap-2 text-sm text-fg-default">
        <input
          id={`${id}-live`}
          type="checkbox"
          checked={live}
          onChange={(e) => onChange({ live: e.target.checked })}
          className="h-4 w-4 accent-brand-600"
        />
        Live (capture memory too)
      </label>
      {error && (
        <p role="alert" className="text-xs text-fg-error select-text">
          {error}
        </p>
      )}
      <div className="flex flex-wrap gap-2">
        <Button size="sm" variant="primary" icon={Camera} disabled={!valid} onAsyncClick={capture}>
          Capture
        </Button>
        <Button
          size="sm"
          variant="ghost"
          onClick={() => {
            // The typed values stay for the next opening; the error does not.
            onChange({ error: null });
            onClose();
          }}
        >
          Cancel
        </Button>
      </div>
    </form>
  );
}

function SnapshotRow({ vm, snapshot }: { vm: string; snapshot: Snapshot }) {
  const write = useWrite();
  const revalidate = [snapshotsKey(vm), vmKey(vm)];
  const revert = async () => {
    if (!window.confirm(revertConfirmText(vm, snapshot.name))) return;
    // A failure ends the button's busy state and nothing more.
    await write({ action: "Revert", call: () => api.revertSnapshot(vm, snapshot.name), revalidate, onFailure: "quiet" });
  };
  const remove = async () => {
    if (!window.confirm(deleteSnapshotConfirmText(snapshot.name))) return;
    await write({ action: "Delete snapshot", call: () => api.deleteSnapshot(vm, snapshot.name), revalidate, onFailure: "quiet" });
  };

  return (
    <li className="flex items-center gap-2 px-3 py-2" title={snapshotTooltip(snapshot.description, snapshot.created)}>
      <div className="min-w-0 flex-1">
        <div className="flex min-w-0 items-center gap-2">
          <span className="truncate text-sm font-medium text-fg-default select-text">{snapshot.name}</span>
          {snapshot.is_current && (
            <span className="shrink-0 text-[10px] font-semibold uppercase tracking-wide text-fg-brand">current</span>
          )}
        </div>
        {snapshot.created !== undefined && (
          <div className="font-mono text-[11px] text-fg-subtle">{snapshotTime(snapshot.created)}</div>
        )}
      </div>
      <IconButton icon={Undo2} label="Revert to this snapshot" onClick={revert} />
      <IconButton icon={Trash2} label="Delete snapshot" tone="danger" onClick={remove} />
    </li>
  );
}

/** The "Snapshots" card's body: the form to take one and the list to revert to or delete. */
export function SnapshotsCard({ vm }: { vm: string }) {
  const [formOpen, setFormOpen] = useState(false);
  const [values, setValues] = useState<FormValues>(EMPTY_FORM);
  const { data } = useSnapshots(vm);

  return (
    <div className="space-y-3">
      {formOpen ? (
        <SnapshotForm
          vm={vm}
          values={values}
          onChange={(change) => setValues((v) => ({ ...v, ...change }))}
          onClose={() => setFormOpen(false)}
        />
      ) : (
        <Button size="sm" variant="primary" icon={Plus} onClick={() => setFormOpen(true)}>
          Take snapshot
        </Button>
      )}
      {data === undefined ? (
        <SkeletonLines lines={3} />
      ) : data.length === 0 ? (
        <p className="text-sm text-fg-muted">No snapshots yet.</p>
      ) : (
        <ul className="divide-y divide-line rounded-md border border-line" aria-label="Snapshots">
          {data.map((s) => (
            <SnapshotRow key={s.name} vm={vm} snapshot={s} />
          ))}
        </ul>
      )}
    </div>
  );
}
