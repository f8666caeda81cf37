export interface NavItem {
  label: string;
  href: string;
  /** A hint only: no key is bound to it. */
  shortcut?: string;
  /** Not built yet: shown greyed, not a link. */
  tbd?: boolean;
}

const virtualization: NavItem[] = [
  { label: "All VMs", href: "/", shortcut: "⌘1" },
  { label: "New VM", href: "/new/", shortcut: "⌘N" },
  { label: "Templates", href: "/templates/" },
  { label: "Console", href: "/console/" },
];

export const compactNavItems: NavItem[] = [
  ...virtualization,
  { label: "Networking", href: "/networking/" },
  { label: "Public Clouds", href: "/clouds/" },
  { label: "Models", href: "/models/" },
  { label: "Power", href: "/power/" },
  { label: "Telemetry", href: "/telemetry/" },
  { label: "Signals", href: "/signals/" },
  { label: "Security", href: "/security/" },
  { label: "Alerts", href: "/alerts/" },
];

export const virtualizationNavItems: NavItem[] = [...virtualization, { label: "Import", href: "/import/" }];

export const headerLinks: NavItem[] = [
  { label: "Networking", href: "/networking/" },
  { label: "Public Clouds", href: "/clouds/" },
  { label: "Signals", href: "/signals/" },
  { label: "Security", href: "/security/" },
  { label: "Alerts", href: "/alerts/" },
  { label: "Models", href: "/models/" },
  { label: "Power", href: "/power/" },
];

/** Whether a navigation entry is the page shown at `pathname` (trailing slashes aside). */
export function isCurrentPage(pathname: string | null, href: string): boolean {
  if (pathname === null) return false;
  const trim = (p: string) => (p.length > 1 ? p.replace(/\/+$/, "") : p);
  return trim(pathname) === trim(href);
}
