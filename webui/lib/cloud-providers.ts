export type CloudProviderKey = "digitalocean" | "aws";

export interface CloudProvider {
  key: CloudProviderKey;
  label: string;
  short: string;
  /** "r,g,b", for rgba() tints. */
  rgb: string;
  hex: string;
  /**
   * The brand colour for text, darkened (light theme) and lightened (dark
   * theme) within its hue until it reads at 4.5:1 on the provider's own tint.
   */
  text: { light: string; dark: string };
}

export const cloudProviders: Record<CloudProviderKey, CloudProvider> = {
  digitalocean: {
    key: "digitalocean",
    label: "DigitalOcean",
    short: "DO",
    rgb: "0,105,255",
    hex: "#0069FF",
    text: { light: "#004BB7", dark: "#579CFF" },
  },
  aws: {
    key: "aws",
    label: "Amazon Web Services",
    short: "AWS",
    rgb: "255,153,0",
    hex: "#FF9900",
    text: { light: "#8B5300", dark: "#FFAD31" },
  },
};
