// Settings that differ between deployments of the console.

/** The public DNS domain of the host's mesh, quoted in the DNS notes. */
export const MESH_DNS_DOMAIN = "mesh.fennaworks.net";

/** The mesh control plane's host, named until the host API reports its URL. */
export const MESH_CONTROL_HOST = "mesh.fennaworks.net";

/** The 1Password account the mesh admin key is read from, unless the host API names it. */
export const ONEPASSWORD_ACCOUNT = "fennaworks";
