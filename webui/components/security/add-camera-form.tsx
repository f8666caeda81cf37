"use client";

import { Plus } from "lucide-react";
import { useId, useState, type FormEvent } from "react";
import { useSWRConfig } from "swr";
import { inputClass } from "@/components/create/form-field";
import { api, ApiError } from "@/lib/api";
import { securityPaths, type CameraForm, type CameraType } from "@/lib/security";
import { addFailureText, applyProfile, CAMERA_TYPES, EMPTY_CAMERA_FORM, newCameraBody, takesUrl } from "@/lib/security-rules";
import { useSecurityProfiles } from "@/lib/swr/use-security-profiles";
import { ProfileChips } from "./profile-chips";

const label = "block text-xs font-medium text-fg-default";

/** Attaching a camera. The login is sent once and then cleared from the page's state, whatever the answer. */
export function AddCameraForm({ onAdded }: { onAdded: () => void }) {
  const id = useId();
  const { profiles } = useSecurityProfiles();
  const { mutate } = useSWRConfig();
  const [form, setForm] = useState<CameraForm>(EMPTY_CAMERA_FORM);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const profile = profiles.find((p) => p.id === form.profileId);
  const set = (patch: Partial<CameraForm>) => setForm((f) => ({ ...f, ...patch }));

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    setBusy(true);
    const body = newCameraBody(form);
    // The login leaves the page's state now; only the request holds it.
    setForm((f) => ({ ...f, username: "", password: "" }));
    try {
      await api.securityAddCamera(body);
      setForm(EMPTY_CAMERA_FORM);
      onAdded();
      void mutate(securityPaths.cameras);
    } catch (err) {
      setError(err instanceof ApiError ? addFailureText(err.status, err.body) : err instanceof Error ? err.message : String(err));
    } finally {
      body.password = undefined;
      body.username = undefined;
      setBusy(false);
    }
  };

  return (
    <form onSubmit={(e) => void submit(e)} aria-label="Add camera" className="space-y-3 rounded-xl border border-line bg-surface p-3">
      <div>
        <label htmlFor={`${id}-profile`} className={label}>
          Profile (optional — pre-fills the fields below)
        </label>
        <select
          id={`${id}-profile`}
          className={`${inputClass} mt-1`}
          value={form.profileId}
          onChange={(e) => setForm((f) => applyProfile(f, profiles.find((p) => p.id === e.target.value)))}
        >
          <option value="">Manual setup…</option>
          {profiles.map((p) => (
            <option key={p.id} value={p.id}>
              {p.label}
            </option>
          ))}
        </select>
        {profile && <ProfileChips profile={profile} />}
      </div>
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
        <div>
          <label htmlFor={`${id}-type`} className={label}>
            Type
          </label>
          <select id={`${id}-type`} className={`${inputClass} mt-1`} value={form.type} onChange={(e) => set({ type: e.target.value as CameraType })}>
            {CAMERA_TYPES.map((t) => (
              <option key={t.value} value={t.value}>
                {t.label}
              </option>
            ))}
          </select>
        </div>
        <div>
          <label htmlFor={`${id}-name`} className={label}>
            Name
          </label>
          <input id={`${id}-name`} required className={`${inputClass} mt-1`} placeholder="Front door" value={form.name} onChange={(e) => set({ name: e.target.value })} />
        </div>
      </div>
      {takesUrl(form.type) && (
        <>
          <div>
            <label htmlFor={`${id}-url`} className={label}>
              {form.type === "onvif" ? "Device URL (http://host[:port])" : "RTSP URL"}
            </label>
            <input
              id={`${id}-url`}
              required
              spellCheck={false}
              className={`${inputClass} mt-1 font-mono`}
              placeholder={form.type === "onvif" ? "http://192.168.1.50:8000" : "rtsp://192.168.1.50:554/stream1"}
              value={form.url}
              onChange={(e) => set({ url: e.target.value })}
            />
          </div>
          <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
            <div>
              <label htmlFor={`${id}-user`} className={label}>
                Username (optional)
              </label>
              <input id={`${id}-user`} autoComplete="off" spellCheck={false} className={`${inputClass} mt-1`} value={form.username} onChange={(e) => set({ username: e.target.value })} />
            </div>
            <div>
              <label htmlFor={`${id}-password`} className={label}>
                Password (optional)
              </label>
              {/* "new-password" keeps the browser from filling in a saved password. */}
              <input
                id={`${id}-password`}
                type="password"
                autoComplete="new-password"
                className={`${inputClass} mt-1`}
                value={form.password}
                onChange={(e) => set({ password: e.target.value })}
              />
            </div>
          </div>
        </>
      )}
      {error && (
        <p role="alert" className="select-text text-sm text-fg-error">
          {error}
        </p>
      )}
      <button
        type="submit"
        disabled={busy}
        className="inline-flex h-9 items-center gap-1.5 rounded-md bg-brand-600 px-3 text-sm font-medium text-white hover:bg-brand-700 disabled:cursor-not-allowed disabled:opacity-50 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
      >
        <Plus className="h-4 w-4" aria-hidden="true" />
        {busy ? "Adding…" : "Add camera"}
      </button>
    </form>
  );
}
