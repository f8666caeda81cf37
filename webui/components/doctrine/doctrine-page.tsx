import Link from "next/link";
import { CAD_WORKSPACE, PRODUCT_DOMAIN } from "@/lib/deployment";

// Rendered once at build time: the doctrine reads nothing from the host.

const RULES = [
  {
    title: "Exposure",
    value: "offline",
    note: "The doctrine is internal app knowledge; it is not published as a public route.",
  },
  {
    title: "Auth",
    value: "Vellmoor OIDC",
    note: "Services sign in through OIDC with Pocket-ID; Cloudflare Access login codes are not used.",
  },
  {
    title: CAD_WORKSPACE.name,
    value: CAD_WORKSPACE.host,
    note: `${CAD_WORKSPACE.name} owns the CAD workspace and the rules for building the product.`,
  },
  {
    title: "Standards",
    value: "Hollowmere",
    note: "The global SOP, brand book, model approvals and code rules stay versioned in the Hollowmere standards.",
  },
];

const CORRECTIONS = [
  "The doctrine is an internal surface of Vellmoor's apps, not a remotely reachable web app.",
  `Public exposure of the ${CAD_WORKSPACE.name} CAD workspace belongs only on ${PRODUCT_DOMAIN}, behind the Vellmoor OIDC pattern.`,
  `Approved components and AI/ML standards are gathered in ${CAD_WORKSPACE.name}'s standards shell.`,
  "Cloudflare Access login-code flows are out of policy for these surfaces.",
];

export function DoctrinePage() {
  return (
    <div className="space-y-6">
      <section className="flex flex-wrap items-center justify-between gap-4 rounded-xl border border-line bg-surface p-4 sm:p-6">
        <div className="flex min-w-0 flex-1 basis-72 items-center gap-4">
          <div
            aria-hidden="true"
            className="flex h-12 w-12 shrink-0 items-center justify-center rounded-lg bg-[#052e16] font-mono text-lg font-semibold text-[#4ade80]"
          >
            d:
          </div>
          <div className="min-w-0">
            <h1 className="text-h1 font-semibold text-fg-strong">Vellmoor Doctrine</h1>
            <p className="mt-0.5 text-sm text-fg-muted">
              Internal operating doctrine for Vellmoor, the {CAD_WORKSPACE.name} design workspace, its standards and
              approved build patterns.
            </p>
          </div>
        </div>
        <Link
          href="/"
          className="inline-flex items-center rounded-md border border-line bg-surface px-3 py-1.5 text-sm font-medium text-fg-brand hover:bg-surface-mute focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand-500"
        >
          Fleet
        </Link>
      </section>
      <div className="grid grid-cols-1 gap-3 md:grid-cols-2 xl:grid-cols-4">
        {RULES.map((r) => (
          <section key={r.title} className="min-w-0 rounded-xl border border-line bg-surface p-4">
            <h2 className="text-[11px] font-medium uppercase tracking-wide text-fg-subtle">{r.title}</h2>
            <p className="mt-1 break-words text-lg font-semibold text-fg-strong">{r.value}</p>
            <p className="mt-1 text-sm text-fg-muted">{r.note}</p>
          </section>
        ))}
      </div>
      <section className="rounded-xl border border-line bg-surface p-4 sm:p-6">
        <h2 className="text-h2 font-semibold text-fg-strong">Course correction</h2>
        <ul className="mt-3 grid grid-cols-1 gap-3 md:grid-cols-2">
          {CORRECTIONS.map((c) => (
            <li key={c} className="rounded-lg bg-surface-mute px-3 py-2 text-sm text-fg-default">
              {c}
            </li>
          ))}
        </ul>
      </section>
    </div>
  );
}
