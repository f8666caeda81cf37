"use client";

import { useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { cn } from "@/lib/cn";
import { FOCUSABLE } from "@/lib/focus-trap";
import {
  draftIsValid,
  draftOf,
  draftProblems,
  emptyDraft,
  newTileId,
  REFRESH_CHOICES,
  tileFromDraft,
  type CustomTile,
  type TileDraft,
  type TileKind,
} from "@/lib/custom-tiles";
import { CustomTileView } from "./custom-tile";

const PREVIEW_DELAY_MS = 500;

const input =
  "h-9 w-full min-w-0 rounded-md border border-line bg-surface px-2.5 text-sm text-foreground placeholder:text-fg-faint focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-brand-500";

function Field({ label, note, htmlFor, problem, children }: { label: string; note?: string; htmlFor: string; problem?: string; children: ReactNode }) {
  return (
    <div className="min-w-0">
      <label htmlFor={htmlFor} className="block text-xs font-medium text-fg-default">
        {label}
        {note && <span className="font-normal text-fg-subtle">{note}</span>}
      </label>
      <div className="mt-1">{children}</div>
      {problem && (
        <p role="alert" className="mt-1 text-xs text-amber-700 dark:text-amber-400">
          {problem}
        </p>
      )}
    </div>
  );
}

/** The preview's definition: what the tile would read, once. */
const previewOf = (d: TileDraft, id: string): CustomTile => ({ ...tileFromDraft(d, id), name: d.name.trim() || "Tile", refreshSec: 0 });

/** Adds a custom tile (`tile` absent) or edits one; closing discards what was typed. */
export function TileDialog({ tile, onSave, onClose }: { tile?: CustomTile; onSave: (tile: CustomTile) => void; onClose: () => void }) {
  const [draft, setDraft] = useState<TileDraft>(() => (tile ? draftOf(tile) : emptyDraft()));
  const [tried, setTried] = useState(false);
  const [preview, setPreview] = useState<CustomTile | null>(() => (tile ? previewOf(draftOf(tile), tile.id) : null));
  const panel = useRef<HTMLDivElement>(null);
  const nameInput = useRef<HTMLInputElement>(null);
  const id = useId();
  const heading = tile ? "Edit custom tile" : "Add custom tile";
  const problems = tried ? draftProblems(draft) : {};
  const edits = useRef(0);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;

  useEffect(() => {
    // The focus goes back to whatever opened the dialog (the plus or the pencil).
    const opener = document.activeElement as HTMLElement | null;
    nameInput.current?.focus();
    const onEscape = (e: globalThis.KeyboardEvent) => {
      if (e.key === "Escape") onCloseRef.current();
    };
    document.addEventListener("keydown", onEscape);
    return () => {
      document.removeEventListener("keydown", onEscape);
      opener?.focus?.();
    };
  }, []);

  // The preview follows the typing, half a second behind, and only once there is a source to read.
  const { name, kind, target, path, unit, hint } = draft;
  useEffect(() => {
    if (edits.current === 0) return;
    const timer = setTimeout(() => {
      if (kind === "static" || target.trim() !== "") {
        setPreview(previewOf({ name, kind, target, path, unit, hint, refreshSec: 0 }, `preview-${edits.current}`));
      }
    }, PREVIEW_DELAY_MS);
    return () => clearTimeout(timer);
  }, [name, kind, target, path, unit, hint]);

  const edit = (changes: Partial<TileDraft>) => {
    edits.current += 1;
    setDraft((d) => ({ ...d, ...changes }));
  };

  const submit = (e: React.FormEvent) => {
    e.preventDefault();
    setTried(true);
    if (!draftIsValid(draft)) return;
    onSave(tileFromDraft(draft, tile?.id ?? newTileId()));
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key !== "Tab" || !panel.current) return;
    const all = [...panel.current.querySelectorAll<HTMLElement>(FOCUSABLE)];
    if (all.length === 0) return;
    const at = all.indexOf(document.activeElement as HTMLElement);
    const next = e.shiftKey ? (at <= 0 ? all.length - 1 : at - 1) : at === all.length - 1 ? 0 : at + 1;
    e.preventDefault();
    all[next].focus();
  };

  const kindButton = (k: TileKind, label: string) => (
    <button
      type="button"
      aria-pressed={draft.kind === k}
      onClick={() => edit({ kind: k })}
      className={cn(
        "h-8 flex-1 rounded-md px-3 text-sm font-medium focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-brand-500",
        draft.kind === k ? "bg-brand-soft text-fg-brand ring-1 ring-inset ring-ring-brand-soft" : "text-fg-muted hover:bg-surface-mute",
      )}
    >
      {label}
    </button>
  );

  // On the body, above the sticky header and footer, whatever the page's own stacking.
  return createPortal(
    <div
      className="fixed inset-0 z-[60] flex items-center justify-center bg-black/40 p-4"
      data-vellmoor-no-drag=""
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={`${id}-heading`}
        onKeyDown={onKeyDown}
        className="max-h-[calc(100vh-2rem)] w-full max-w-[28rem] overflow-y-auto rounded-xl border border-line bg-surface p-5 shadow-xl"
      >
        <h2 id={`${id}-heading`} className="text-h2 font-semibold text-fg-strong">
          {heading}
        </h2>
        <p className="mt-0.5 text-sm text-fg-muted">Pin any number to the dashboard — an HTTP JSON metric or a static note.</p>

        <form className="mt-4 space-y-3" onSubmit={submit} noValidate>
          <Field label="Name" htmlFor={`${id}-name`} problem={problems.name}>
            <input ref={nameInput} id={`${id}-name`} className={input} placeholder="e.g. Open PRs" value={draft.name} onChange={(e) => edit({ name: e.target.value })} />
          </Field>
          <div>
            <span className="block text-xs font-medium text-fg-default">Source</span>
            <div role="group" aria-label="Source" className="mt-1 flex gap-1 rounded-lg border border-line p-1">
              {kindButton("http", "HTTP JSON")}
              {kindButton("static", "Static")}
            </div>
          </div>
          {draft.kind === "http" ? (
            <>
              <Field label="URL" htmlFor={`${id}-target`} problem={problems.target}>
                <input
                  id={`${id}-target`}
                  className={cn(input, "font-mono")}
                  placeholder="https://host/api/metric or /api/vms"
                  value={draft.target}
                  onChange={(e) => edit({ target: e.target.value })}
                />
              </Field>
              <Field label="JSON key " note="(optional dot-path, e.g. data.count)" htmlFor={`${id}-path`}>
                <input id={`${id}-path`} className={cn(input, "font-mono")} placeholder="data.count" value={draft.path} onChange={(e) => edit({ path: e.target.value })} />
              </Field>
            </>
          ) : (
            <>
              <Field label="Text" htmlFor={`${id}-target`}>
                <input id={`${id}-target`} className={input} placeholder="e.g. rack B · fuse 12" value={draft.target} onChange={(e) => edit({ target: e.target.value })} />
              </Field>
              <Field label="Open URL on click " note="(optional)" htmlFor={`${id}-path`}>
                <input id={`${id}-path`} className={cn(input, "font-mono")} placeholder="https://…" value={draft.path} onChange={(e) => edit({ path: e.target.value })} />
              </Field>
            </>
          )}
          <div className="grid grid-cols-3 gap-2">
            <Field label="Refresh" htmlFor={`${id}-refresh`}>
              <select
                id={`${id}-refresh`}
                className={cn(input, "px-1.5")}
                value={draft.refreshSec}
                onChange={(e) => setDraft((d) => ({ ...d, refreshSec: Number(e.target.value) }))}
              >
                {REFRESH_CHOICES.map((c) => (
                  <option key={c.seconds} value={c.seconds}>
                    {c.label}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Unit" htmlFor={`${id}-unit`}>
              <input id={`${id}-unit`} className={input} placeholder="ms" value={draft.unit} onChange={(e) => edit({ unit: e.target.value })} />
            </Field>
            <Field label="Hint" htmlFor={`${id}-hint`}>
              <input id={`${id}-hint`} className={input} placeholder="shown under the value" value={draft.hint} onChange={(e) => edit({ hint: e.target.value })} />
            </Field>
          </div>

          <div>
            <span className="block text-xs font-medium text-fg-default">Preview</span>
            <div className="mt-1" data-tile-preview="">
              {preview ? (
                <CustomTileView key={preview.id} tile={preview} className="max-w-[220px]" />
              ) : (
                <p className="text-xs text-fg-muted">Fill in a source to preview the tile.</p>
              )}
            </div>
          </div>

          <div className="flex justify-end gap-2 border-t border-line pt-4">
            <button
              type="button"
              onClick={onClose}
              className="h-9 rounded-md border border-line bg-surface px-4 text-sm font-medium text-foreground hover:bg-surface-mute focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
            >
              Cancel
            </button>
            <button
              type="submit"
              className="h-9 rounded-md bg-brand-600 px-4 text-sm font-medium text-white hover:bg-brand-700 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
            >
              {tile ? "Save tile" : "Add tile"}
            </button>
          </div>
        </form>
      </div>
    </div>,
    document.body,
  );
}
