"use client";

import { Pencil, Save } from "lucide-react";
import { useCallback, useId, useRef, useState } from "react";
import { Button } from "@/components/ui/button";
import { api } from "@/lib/api";
import { cn } from "@/lib/cn";
import { vmKey } from "@/lib/swr/use-vm";
import { VMS_KEY } from "@/lib/swr/use-vms";
import { useWrite } from "@/lib/swr/use-write";
import { useDismiss } from "@/lib/use-dismiss";
import { useViewportClamp } from "@/lib/use-viewport-clamp";
import type { VmRecord } from "@/lib/vm";

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/**
 * The title and description of a VM, edited in a panel that hangs below a
 * pencil button. A form rather than a menu: Tab moves between its fields.
 */
export function NotesEditor({ vm }: { vm: VmRecord }) {
  const [open, setOpen] = useState(false);
  const [title, setTitle] = useState("");
  const [description, setDescription] = useState("");
  const [error, setError] = useState<string | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const panel = useViewportClamp<HTMLDivElement>(open);
  const write = useWrite();
  const id = useId();

  const close = useCallback(() => setOpen(false), []);
  const closeToTrigger = useCallback(() => {
    setOpen(false);
    trigger.current?.focus();
  }, []);
  useDismiss(open, root, close, closeToTrigger);

  const toggle = () => {
    if (!open) {
      // Every opening starts from what the host has now.
      setTitle(vm.title ?? "");
      setDescription(vm.description ?? "");
      setError(null);
    }
    setOpen(!open);
  };

  const changed = title !== (vm.title ?? "") || description !== (vm.description ?? "");
  const save = async () => {
    setError(null);
    const result = await write({
      action: "Save notes",
      call: () => api.setMeta(vm.name, { title, description }),
      revalidate: [vmKey(vm.name), VMS_KEY],
      onFailure: "quiet",
    });
    if (result.ok) closeToTrigger();
    else setError(messageOf(result.error));
  };

  const hasNotes = Boolean(vm.title || vm.description);
  return (
    <div ref={root} className="relative inline-block" data-vellmoor-no-drag="">
      <button
        ref={trigger}
        type="button"
        aria-label={hasNotes ? "Edit notes" : "Add notes"}
        title="Edit notes"
        aria-expanded={open}
        aria-haspopup="dialog"
        aria-pressed={open}
        onClick={toggle}
        className={cn(
          "inline-flex h-7 w-7 items-center justify-center rounded-md text-fg-muted transition-opacity hover:bg-surface-mute hover:text-foreground",
          "focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500",
          open
            ? "bg-surface-mute text-foreground opacity-100"
            : "opacity-0 group-hover/header:opacity-100 group-focus-within/header:opacity-100",
        )}
      >
        <Pencil className="h-3.5 w-3.5" aria-hidden="true" />
      </button>
      {open && (
        <div
          ref={panel}
          role="dialog"
          aria-label="Notes"
          className="absolute left-0 top-full z-30 mt-2 w-[360px] max-w-[calc(100vw-1.5rem)] rounded-lg border border-line bg-surface p-3 shadow-lg"
        >
          <form
            onSubmit={(e) => {
              e.preventDefault();
              if (changed) void save();
            }}
            className="space-y-2"
          >
            <label htmlFor={`${id}-title`} className="block text-xs font-medium text-fg-muted">
              Title
            </label>
            <input
              id={`${id}-title`}
              autoFocus
              value={title}
              onChange={(e) => setTitle(e.target.value)}
              placeholder="optional — prefix with [template] to mark as template"
              className="h-8 w-full rounded-md border border-line bg-surface px-2 text-sm text-foreground placeholder:text-fg-faint focus:border-brand-500 focus:outline-none"
            />
            <label htmlFor={`${id}-description`} className="block text-xs font-medium text-fg-muted">
              Description
            </label>
            <textarea
              id={`${id}-description`}
              rows={3}
              value={description}
              onChange={(e) => setDescription(e.target.value)}
              placeholder="role, owner, anything"
              className="w-full resize-y rounded-md border border-line bg-surface px-2 py-1.5 text-sm text-foreground placeholder:text-fg-faint focus:border-brand-500 focus:outline-none"
            />
            {error && (
              <p role="alert" className="text-xs text-fg-error select-text">
                {error}
              </p>
            )}
            <div className="flex justify-end gap-2 pt-1">
              <Button size="sm" variant="ghost" onClick={closeToTrigger}>
                Cancel
              </Button>
              <Button size="sm" variant="primary" icon={Save} disabled={!changed} onAsyncClick={save}>
                Save
              </Button>
            </div>
          </form>
        </div>
      )}
    </div>
  );
}
