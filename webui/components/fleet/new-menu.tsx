"use client";

import { ChevronDown, FileDown, Plus, Sparkles } from "lucide-react";
import { useRouter } from "next/navigation";
import { DropdownMenu, MenuItem, MenuLabel, MenuSeparator } from "@/components/ui/dropdown-menu";
import { cn } from "@/lib/cn";

/** The "New" menu: clone from a template, or import an image. */
export function NewMenu() {
  const router = useRouter();
  const go = (close: () => void, path: string) => {
    close();
    router.push(path);
  };
  return (
    <DropdownMenu
      align="right"
      trigger={(open) => (
        <button
          type="button"
          aria-haspopup="menu"
          aria-expanded={open}
          className={cn(
            "inline-flex h-8 items-center gap-1.5 rounded-md px-3 text-sm font-medium text-white transition-colors hover:bg-brand-700",
            "focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500",
            open ? "bg-brand-700" : "bg-brand-600",
          )}
        >
          <Plus className="h-4 w-4" aria-hidden="true" />
          New
          <ChevronDown className={cn("h-4 w-4 transition-transform", open && "rotate-180")} aria-hidden="true" />
        </button>
      )}
    >
      {(close) => (
        <>
          <MenuLabel>Create</MenuLabel>
          <MenuItem icon={Sparkles} onClick={() => go(close, "/new")}>
            Clone from template
          </MenuItem>
          <MenuSeparator />
          <MenuLabel>Bring your own image</MenuLabel>
          <MenuItem icon={FileDown} onClick={() => go(close, "/import")}>
            Import qcow2 / raw
          </MenuItem>
        </>
      )}
    </DropdownMenu>
  );
}
