// Settings that differ between deployments of the console.

/** The public DNS domain of the host's mesh, quoted in the DNS notes. */
export const MESH_DNS_DOMAIN = "mesh.fennaworks.net";

/** The mesh control plane's host, named until the host API reports its URL. */
export const MESH_CONTROL_HOST = "mesh.fennaworks.net";

/** The 1Password account the mesh admin key is read from, unless the host API names it. */
export const ONEPASSWORD_ACCOUNT = "fennaworks";

/** Where the host agent's installer "install.sh" and its published SHA-256 are served. */
export const AGENT_INSTALL_SERVER = "https://get.fennaworks.net/vellmoor-host";

/**
 * The one shell line that installs or updates the host agent inside a VM:
 * it fetches the installer over HTTPS only, checks it against the checksum
 * published beside it, and runs it only when they match. An empty or
 * unreachable checksum fails the check. The file is private to the command
 * (mktemp) and removed afterwards.
 */
export const AGENT_INSTALL_COMMAND =
  `f=$(mktemp) && curl -fsSL --proto =https ${AGENT_INSTALL_SERVER}/install.sh -o "$f" && ` +
  `h=$(curl -fsSL --proto =https ${AGENT_INSTALL_SERVER}/install.sh.sha256 | cut -d' ' -f1) && ` +
  `echo "$h  $f" | sha256sum -c --quiet - && sudo bash "$f"; rm -f "$f"`;
