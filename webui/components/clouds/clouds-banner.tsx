import { Cloud } from "lucide-react";

function Counter({ label, value }: { label: string; value: number }) {
  return (
    <div className="min-w-16 rounded-lg bg-white/10 px-3 py-2 text-center ring-1 ring-inset ring-white/15">
      <div className="text-xl font-semibold tabular-nums text-white">{value}</div>
      <div className="text-[10px] font-medium uppercase tracking-wide text-blue-100">{label}</div>
    </div>
  );
}

export function CloudsBanner({ instances, running, providers }: { instances: number; running: number; providers: number }) {
  return (
    <section className="flex flex-wrap items-center justify-between gap-4 rounded-xl bg-gradient-to-r from-[#0b1f4d] via-[#0c2e6e] to-[#0a4bb0] p-5 text-white shadow-sm">
      <div className="flex min-w-0 flex-1 basis-72 items-start gap-3">
        <Cloud className="mt-1 h-7 w-7 shrink-0 text-blue-200" aria-hidden="true" />
        <div className="min-w-0">
          <h1 className="text-h1 font-semibold">Public Clouds</h1>
          <p className="mt-0.5 text-sm text-blue-100">
            DigitalOcean &amp; AWS instances — managed locally, resource logs streamed into the same monitor as the ambrel fleet.
          </p>
        </div>
      </div>
      <div className="flex shrink-0 gap-2">
        <Counter label="Instances" value={instances} />
        <Counter label="Running" value={running} />
        <Counter label="Providers" value={providers} />
      </div>
    </section>
  );
}
