import type { LucideIcon } from "lucide-react";
import type { ReactNode } from "react";

/** A labelled control of a settings card, its icon before the label. */
export function SettingsField({ icon: Icon, label, htmlFor, children }: { icon: LucideIcon; label: string; htmlFor: string; children: ReactNode }) {
  return (
    <div className="min-w-0">
      <label htmlFor={htmlFor} className="flex items-center gap-1.5 text-sm font-medium text-fg-default">
        <Icon className="h-4 w-4 text-fg-subtle" aria-hidden="true" />
        {label}
      </label>
      <div className="mt-1.5">{children}</div>
    </div>
  );
}
