import { Box } from "lucide-react";
import { memo } from "react";
import { FavoriteStar } from "@/components/ui/favorite-star";
import { containerFavoriteId } from "@/lib/favorite-ids";
import type { Container } from "@/lib/fleet-answers";
import { ContainerStatePill, RuntimePill } from "./container-pills";
import { tintStyle } from "./vm-tint-style";

const BLUE_TINT = tintStyle({
  background: "linear-gradient(135deg, rgba(30,64,175,0.22), rgba(30,64,175,0.08))",
  backgroundDark: "linear-gradient(135deg, rgba(30,64,175,0.28), rgba(30,64,175,0.10))",
  border: "rgba(30,64,175,0.45)",
  hoverBorder: "rgba(30,64,175,0.80)",
  inverted: false,
});

/** A container of a running application, in the micro and table views' container section. */
export const ContainerCard = memo(function ContainerCard({ host, c }: { host: string; c: Container }) {
  return (
    <article data-container={`${host}/${c.name}`} style={BLUE_TINT} className="vm-tint group flex min-w-0 items-start gap-3 rounded-lg p-3">
      <div className="min-w-0 flex-1">
        <div className="flex flex-wrap items-center gap-1.5">
          <h3 className="min-w-0 truncate text-sm font-semibold text-foreground">{c.name}</h3>
          <ContainerStatePill c={c} />
          <RuntimePill runtime={c.runtime} />
        </div>
        <div className="mt-1 text-xs text-fg-muted">
          in <span className="font-mono">{host}</span>
        </div>
        {c.image && (
          <div title={c.image} className="mt-0.5 truncate font-mono text-[11px] text-fg-muted">
            {c.image}
          </div>
        )}
      </div>
      <div className="flex shrink-0 items-center gap-1">
        <FavoriteStar id={containerFavoriteId(host, c.name)} />
        <Box className="h-4 w-4 text-fg-faint" aria-hidden="true" />
      </div>
    </article>
  );
});
