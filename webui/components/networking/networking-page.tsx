"use client";

import { TriangleAlert } from "lucide-react";
import { useCallback, useRef, useState } from "react";
import { ListCardSkeleton } from "@/components/ui/skeleton";
import { api } from "@/lib/api";
import { messageOf } from "@/lib/clipboard";
import { MESH_CONTROL_HOST, ONEPASSWORD_ACCOUNT } from "@/lib/deployment";
import { readUnlockResult } from "@/lib/mesh-answers";
import { errorDetail, mainArea, sortPeers, urlHost } from "@/lib/mesh-rules";
import { MESH_AUTH_KEY, useMeshAuth } from "@/lib/swr/use-mesh-auth";
import { useMeshDns } from "@/lib/swr/use-mesh-dns";
import { useMeshHealth } from "@/lib/swr/use-mesh-health";
import { MESH_NODES_KEY, useMeshNodes } from "@/lib/swr/use-mesh-nodes";
import { usePreauthKeys } from "@/lib/swr/use-preauth-keys";
import { useSWRConfig } from "swr";
import { toast } from "@/lib/toast";
import { AuthoriseCard } from "./authorise-card";
import { DnsStrip } from "./dns-strip";
import { EnrolmentDialog } from "./enrolment-dialog";
import { Invitations } from "./invitations";
import { MeshHeader } from "./mesh-header";
import { PeerCard } from "./peer-card";
import { UnreachableCard } from "./unreachable-card";

/** "/networking": the devices on the host's mesh, its DNS, and enrolment. */
export function NetworkingPage() {
  const { mutate } = useSWRConfig();
  const auth = useMeshAuth();
  const health = useMeshHealth();
  const nodes = useMeshNodes();
  const dns = useMeshDns();
  const keys = usePreauthKeys();
  const [adding, setAdding] = useState(false);
  const [authorising, setAuthorising] = useState(false);
  const [authError, setAuthError] = useState<string | null>(null);
  const running = useRef(false);
  const now = Date.now();

  const authorise = useCallback(async () => {
    // A second press while the first call waits for 1Password does nothing.
    if (running.current) return;
    running.current = true;
    setAuthorising(true);
    setAuthError(null);
    try {
      const result = readUnlockResult(await api.meshUnlock1Password());
      if (result.authorized) {
        toast.ok("Authorized — loading mesh peers…");
        void mutate(MESH_AUTH_KEY);
        void mutate(MESH_NODES_KEY);
      } else {
        setAuthError(result.reason ?? "Authorize failed");
      }
    } catch (e) {
      setAuthError(messageOf(e));
    } finally {
      running.current = false;
      setAuthorising(false);
    }
  }, [mutate]);

  const closeDialog = useCallback(() => {
    setAdding(false);
    void mutate(MESH_NODES_KEY);
  }, [mutate]);

  const area = mainArea({
    authLoaded: auth.data !== undefined,
    authorized: auth.data?.authorized ?? false,
    nodes: nodes.data,
    nodesError: nodes.error,
  });
  const host = health.data?.url ? urlHost(health.data.url) : MESH_CONTROL_HOST;

  return (
    <div className="mx-auto max-w-6xl space-y-6">
      <MeshHeader health={health.data} onAddDevice={() => setAdding(true)} />
      <DnsStrip dns={dns} />
      {adding && <EnrolmentDialog onClose={closeDialog} />}
      <section aria-label="Peers" className="space-y-3">
        {area === "authorise" && (
          <AuthoriseCard
            account={auth.data?.account ?? ONEPASSWORD_ACCOUNT}
            busy={authorising}
            error={authError}
            onAuthorise={() => void authorise()}
          />
        )}
        {area === "unreachable" && <UnreachableCard host={host} detail={errorDetail(nodes.data, nodes.error)} />}
        {area === "loading" && <ListCardSkeleton count={4} />}
        {area === "empty" && (
          <div className="rounded-xl border border-dashed border-line px-4 py-8 text-center text-sm text-fg-muted">No peers on the mesh yet.</div>
        )}
        {area === "peers" && (
          <>
            {nodes.error !== undefined && (
              <div
                role="status"
                className="flex items-center gap-2 rounded-lg border border-warning-500/40 bg-warning-500/10 px-3 py-2 text-sm text-fg-warning"
              >
                <TriangleAlert className="h-4 w-4 shrink-0" aria-hidden="true" />
                Mesh briefly unreachable — showing last known peers. Retrying every 10 s.
              </div>
            )}
            <div className="grid grid-cols-[repeat(auto-fill,minmax(220px,1fr))] gap-3">
              {sortPeers(nodes.data?.nodes ?? []).map((n) => (
                <PeerCard key={n.id} node={n} now={now} />
              ))}
            </div>
          </>
        )}
      </section>
      <Invitations list={keys} now={now} />
    </div>
  );
}
