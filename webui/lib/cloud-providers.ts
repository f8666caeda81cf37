export type CloudProviderKey = "digitalocean" | "aws";

export interface CloudProvider {
  key: CloudProviderKey;
  label: string;
  short: string;
  /** "r,g,b", for rgba() tints. */
  rgb: string;
  hex: string;
}

export const cloudProviders: Record<CloudProviderKey, CloudProvider> = {
  digitalocean: { key: "digitalocean", label: "DigitalOcean", short: "DO", rgb: "0,105,255", hex: "#0069FF" },
  aws: { key: "aws", label: "Amazon Web Services", short: "AWS", rgb: "255,153,0", hex: "#FF9900" },
};
