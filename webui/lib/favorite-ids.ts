// What a pinned favourite names: "vm:<name>" or "ct:<host>/<container>".

export type FavoriteTarget =
  | { kind: "vm"; name: string }
  | { kind: "ct"; host: string | null; container: string }
  | { kind: "unknown"; id: string };

export function parseFavoriteId(id: string): FavoriteTarget {
  if (id.startsWith("vm:")) return { kind: "vm", name: id.slice(3) };
  if (id.startsWith("ct:")) {
    const rest = id.slice(3);
    const slash = rest.indexOf("/");
    // No host when the "/" is missing or first: such a favourite reads nothing.
    if (slash <= 0) return { kind: "ct", host: null, container: slash === 0 ? rest.slice(1) : rest };
    return { kind: "ct", host: rest.slice(0, slash), container: rest.slice(slash + 1) };
  }
  return { kind: "unknown", id };
}

export const containerFavoriteId = (host: string, container: string) => `ct:${host}/${container}`;
