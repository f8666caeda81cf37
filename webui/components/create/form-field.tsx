import type { ReactNode } from "react";

export const inputClass =
  "h-10 w-full min-w-0 rounded-md border border-line bg-surface px-3 text-sm text-foreground placeholder:text-fg-faint focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-brand-500 aria-[invalid=true]:border-error-500";

/** A form field: its label, an optional hint, the control, and the rule it breaks, if any. */
export function FormField({
  label,
  hint,
  htmlFor,
  problem,
  children,
}: {
  label: string;
  hint?: string;
  /** The control's id; absent for a group of buttons, which names itself. */
  htmlFor?: string;
  problem?: string;
  children: ReactNode;
}) {
  const Label = htmlFor ? "label" : "span";
  return (
    <div className="min-w-0">
      <Label {...(htmlFor ? { htmlFor } : {})} className="block text-sm font-medium text-fg-default">
        {label}
      </Label>
      {hint && <p className="mt-0.5 text-xs text-fg-muted">{hint}</p>}
      <div className="mt-1.5">{children}</div>
      {problem && (
        <p id={htmlFor ? `${htmlFor}-problem` : undefined} className="mt-1 text-xs text-fg-error">
          {problem}
        </p>
      )}
    </div>
  );
}

/** The host's reply to a failed clone or import, its lines kept. */
export function FormError({ message }: { message: string }) {
  return (
    <div role="alert" className="select-text whitespace-pre-wrap break-words rounded-lg border border-error-500/40 bg-error-500/10 px-3 py-2 text-sm text-fg-error">
      {message}
    </div>
  );
}
