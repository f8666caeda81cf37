// Settings that differ between deployments of the console.

/** The public DNS domain of the host's mesh, quoted in the DNS notes. */
export const MESH_DNS_DOMAIN = "mesh.fennaworks.net";
