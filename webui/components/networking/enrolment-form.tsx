"use client";

import { useEffect, useId, useState, type FormEvent } from "react";
import { inputClass } from "@/components/create/form-field";
import { api } from "@/lib/api";
import type { CreatedKey } from "@/lib/mesh";
import { readCreatedKey } from "@/lib/mesh-answers";
import { EXPIRY_CHOICES, userChoiceLabel } from "@/lib/mesh-rules";
import { useMeshUsers } from "@/lib/swr/use-mesh-users";
import { PREAUTH_KEYS_KEY } from "@/lib/swr/use-preauth-keys";
import { useWrite } from "@/lib/swr/use-write";

/** The enrolment key's owner, lifetime and kind. */
export function EnrolmentForm({
  titleId,
  onCreated,
  onCancel,
}: {
  titleId: string;
  onCreated: (key: CreatedKey) => void;
  onCancel: () => void;
}) {
  const users = useMeshUsers(true);
  const write = useWrite();
  const id = useId();
  const [userId, setUserId] = useState<number | null>(null);
  const [hours, setHours] = useState(24);
  const [ephemeral, setEphemeral] = useState(false);
  const [reusable, setReusable] = useState(false);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (userId === null && users && users.length > 0) setUserId(users[0].id);
  }, [users, userId]);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || userId === null) return;
    setBusy(true);
    const result = await write({
      action: "Create",
      call: () => api.meshCreatePreauthKey({ user_id: userId, expiration_hours: hours, reusable, ephemeral }),
      revalidate: [PREAUTH_KEYS_KEY],
    });
    setBusy(false);
    if (!result.ok) return;
    const created = readCreatedKey(result.value);
    if (created) onCreated(created);
  };

  const check = "h-4 w-4 rounded border-line accent-emerald-600 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500";
  return (
    <form onSubmit={submit} className="space-y-4">
      <h2 id={titleId} className="pr-8 text-h2 font-semibold text-fg-strong">
        Add a device to the mesh
      </h2>
      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
        <div className="min-w-0">
          <label htmlFor={`${id}-user`} className="block text-sm font-medium text-fg-default">
            User
          </label>
          <select
            id={`${id}-user`}
            className={`${inputClass} mt-1.5`}
            value={userId ?? ""}
            onChange={(e) => setUserId(e.target.value === "" ? null : Number(e.target.value))}
          >
            {(users ?? []).map((u) => (
              <option key={u.id} value={u.id}>
                {userChoiceLabel(u)}
              </option>
            ))}
          </select>
        </div>
        <div className="min-w-0">
          <label htmlFor={`${id}-expiry`} className="block text-sm font-medium text-fg-default">
            Expires in
          </label>
          <select id={`${id}-expiry`} className={`${inputClass} mt-1.5`} value={hours} onChange={(e) => setHours(Number(e.target.value))}>
            {EXPIRY_CHOICES.map((c) => (
              <option key={c.hours} value={c.hours}>
                {c.label}
              </option>
            ))}
          </select>
        </div>
      </div>
      <div className="space-y-2 text-sm text-fg-default">
        <label className="flex items-center gap-2">
          <input type="checkbox" className={check} checked={ephemeral} onChange={(e) => setEphemeral(e.target.checked)} />
          Ephemeral <span className="text-fg-faint">— node auto-removed when offline</span>
        </label>
        <label className="flex items-center gap-2">
          <input type="checkbox" className={check} checked={reusable} onChange={(e) => setReusable(e.target.checked)} />
          Reusable <span className="text-fg-faint">— same key enrolls multiple devices</span>
        </label>
      </div>
      <div className="flex justify-end gap-2 border-t border-line pt-4">
        <button
          type="button"
          onClick={onCancel}
          className="h-9 rounded-md border border-line bg-surface px-3 text-sm font-medium text-foreground hover:bg-surface-mute focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
        >
          Cancel
        </button>
        <button
          type="submit"
          disabled={busy || userId === null || !Number.isFinite(userId)}
          className="h-9 rounded-md bg-emerald-700 px-3 text-sm font-medium text-white hover:bg-emerald-800 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500 disabled:cursor-not-allowed disabled:opacity-50"
        >
          {busy ? "Generating…" : "Generate key"}
        </button>
      </div>
    </form>
  );
}
