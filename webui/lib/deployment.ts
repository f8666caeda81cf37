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

/** The phone name the mobile form starts with in the iPhone scanner role. */
export const SCANNER_PHONE_NAME = "Operator iPhone";

/** The Wi-Fi network the mobile form asks to share unless another is typed. */
export const MOBILE_DEFAULT_SSID = "Vellmoor-Field";

/** Where "Get a token" on the clouds page leads: DigitalOcean's API tokens page. */
export const DIGITALOCEAN_TOKENS_URL = "https://cloud.digitalocean.com/account/api/tokens";

/** The fixed start of a DigitalOcean personal access token, shown as the token field's placeholder. */
export const DIGITALOCEAN_TOKEN_PREFIX = "dop_v1_";

/** The maker's CAD workspace service, and the product's public domain, on the doctrine page. */
export const CAD_WORKSPACE = { name: "Draftlight", host: "draftlight.fennaworks.net" };
export const PRODUCT_DOMAIN = "vellmoor.fennaworks.net";
