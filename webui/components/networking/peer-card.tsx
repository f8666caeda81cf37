"use client";

import { Activity, Copy, EllipsisVertical, HardDrive, Laptop, Pencil, Server, Smartphone, Trash2, type LucideIcon } from "lucide-react";
import { memo } from "react";
import { DropdownMenu, MenuItem, MenuSeparator } from "@/components/ui/dropdown-menu";
import { api } from "@/lib/api";
import { copyWithToast } from "@/lib/clipboard";
import { cn } from "@/lib/cn";
import type { MeshNode } from "@/lib/mesh";
import { localDateTime, peerKind, relativeAge, shownEmail, tagLabel, type PeerKind } from "@/lib/mesh-rules";
import { MESH_NODES_KEY } from "@/lib/swr/use-mesh-nodes";
import { useWrite } from "@/lib/swr/use-write";
import { toast } from "@/lib/toast";

const KIND_ICONS: Record<PeerKind, LucideIcon> = {
  phone: Smartphone,
  laptop: Laptop,
  server: Server,
  drive: HardDrive,
  activity: Activity,
};

function Age({ prefix, date, now }: { prefix: string; date: string; now: number }) {
  return (
    <span title={localDateTime(date)}>
      {prefix} {relativeAge(date, now)}
    </span>
  );
}

/** One device on the mesh, with its actions. */
export const PeerCard = memo(function PeerCard({ node, now }: { node: MeshNode; now: number }) {
  const write = useWrite();
  const Icon = KIND_ICONS[peerKind(node)];
  const email = shownEmail(node);

  const copyIpv4 = async () => {
    if (node.ipv4) await copyWithToast(node.ipv4, `Copied ${node.ipv4}`);
  };

  const rename = async () => {
    const answer = window.prompt(`Rename "${node.name}" to:`, node.name);
    const name = answer?.trim();
    if (!name || name === node.name) return;
    const result = await write({ action: "Rename", call: () => api.meshRenameNode(node.id, name), revalidate: [MESH_NODES_KEY] });
    if (result.ok) toast.ok(`Renamed → ${name}`);
  };

  const remove = async () => {
    if (!window.confirm(`Remove "${node.name}" from the mesh? The device can rejoin via auth or a preauth key.`)) return;
    const result = await write({ action: "Remove", call: () => api.meshDeleteNode(node.id), revalidate: [MESH_NODES_KEY] });
    if (result.ok) toast.ok(`Removed ${node.name}`);
  };

  return (
    <article
      aria-label={node.name}
      className={cn(
        "relative min-w-0 rounded-xl border border-line bg-surface p-3 transition",
        node.online ? "hover:border-emerald-500/60" : "opacity-70 hover:opacity-100 focus-within:opacity-100",
      )}
    >
      <div className="flex items-start gap-2.5">
        <span
          className={cn(
            "flex h-8 w-8 shrink-0 items-center justify-center rounded-md",
            node.online ? "bg-emerald-500/15 text-emerald-700 dark:text-emerald-400" : "bg-surface-mute text-fg-subtle",
          )}
        >
          <Icon className="h-4 w-4" aria-hidden="true" />
        </span>
        <div className="min-w-0 flex-1">
          {/* In a narrow column the pill goes under the name rather than cut it short. */}
          <div className="flex flex-wrap items-center gap-x-2 gap-y-0.5">
            <h3 className="min-w-0 max-w-full truncate text-sm font-bold text-fg-strong" title={node.name}>
              {node.name}
            </h3>
            <span className="inline-flex shrink-0 items-center gap-1 rounded-full bg-surface-mute px-1.5 py-0.5 text-[10px] text-fg-muted">
              <span
                aria-hidden="true"
                className={cn("h-1.5 w-1.5 rounded-full", node.online ? "animate-pulse bg-emerald-500" : "bg-fg-faint")}
              />
              {node.online ? "online" : "offline"}
            </span>
          </div>
          <div className="mt-0.5 truncate text-xs">
            <span className="font-mono text-fg-default">{node.user}</span>
            {email && <span className="text-fg-faint"> · {email}</span>}
          </div>
        </div>
        <DropdownMenu
          trigger={(open) => (
            <button
              type="button"
              aria-label="actions"
              aria-haspopup="menu"
              aria-expanded={open}
              className="-mr-1 -mt-1 rounded p-1 text-fg-muted hover:bg-surface-mute hover:text-foreground focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-brand-500"
            >
              <EllipsisVertical className="h-4 w-4" aria-hidden="true" />
            </button>
          )}
        >
          {(close) => (
            <>
              <MenuItem icon={Copy} disabled={!node.ipv4} onClick={() => (close(), void copyIpv4())}>
                Copy IPv4
              </MenuItem>
              <MenuItem icon={Pencil} onClick={() => (close(), void rename())}>
                Rename…
              </MenuItem>
              <MenuSeparator />
              <MenuItem icon={Trash2} danger onClick={() => (close(), void remove())}>
                Remove from mesh…
              </MenuItem>
            </>
          )}
        </DropdownMenu>
      </div>
      {(node.ipv4 || node.ipv6) && (
        <div className="mt-2 flex min-w-0 flex-wrap gap-x-2 font-mono text-xs text-fg-default">
          {node.ipv4 && <span className="select-text">{node.ipv4}</span>}
          {node.ipv6 && <span className="min-w-0 select-text truncate opacity-60">{node.ipv6}</span>}
        </div>
      )}
      {(node.created_at || node.last_seen) && (
        <div className="mt-1 flex flex-wrap gap-x-2 text-xs text-fg-muted">
          {node.created_at && <Age prefix="joined" date={node.created_at} now={now} />}
          {node.last_seen && <Age prefix={node.online ? "active" : "last seen"} date={node.last_seen} now={now} />}
        </div>
      )}
      {node.tags.length > 0 && (
        <div className="mt-2 flex flex-wrap gap-1">
          {node.tags.map((t) => (
            <span key={t} className="rounded bg-surface-mute px-1.5 py-0.5 font-mono text-[10px] text-fg-muted">
              {tagLabel(t)}
            </span>
          ))}
        </div>
      )}
    </article>
  );
});
