import Link from "next/link";
import { BackToFleet } from "./back-to-fleet";
import { BrandLogo } from "./brand-logo";
import { GuardedExtensionsMenu } from "./guarded-extensions-menu";
import { HostnameLabel } from "./hostname-label";
import { compactNavItems, headerLinks, virtualizationNavItems } from "./nav-items";
import { NavLink } from "./nav-link";
import { NavMenu } from "./nav-menu";
import { WindowControls } from "./window-controls";

export function SiteHeader() {
  return (
    <header
      data-vellmoor-titlebar-drag=""
      className="vellmoor-header sticky top-0 z-50 flex items-center justify-between gap-2 border-b border-black/40 bg-gradient-to-r from-zinc-950 via-zinc-900 to-[#3a0810] px-3 py-4 text-white shadow-[inset_0_1px_0_rgba(255,30,51,0.30)] sm:px-6 sm:py-5"
    >
      <div data-vellmoor-no-drag="" className="flex min-w-0 items-center">
        <Link href="/" className="flex min-w-0 items-center gap-2">
          <BrandLogo />
          {/* On the rail the window buttons need the room more than the name does. */}
          <span className="sr-only font-semibold min-[400px]:not-sr-only">Vellmoor</span>
          <HostnameLabel />
        </Link>
        <BackToFleet />
      </div>
      <div data-vellmoor-no-drag="" className="flex items-center gap-1">
        <div className="xl:hidden">
          <NavMenu label="Menu" items={compactNavItems} />
        </div>
        <nav className="hidden items-center gap-1 xl:flex">
          <NavMenu label="Virtualization" items={virtualizationNavItems} />
          {headerLinks.map((item) => (
            <NavLink
              key={item.href}
              href={item.href}
              className="rounded-md px-2 py-1.5 text-sm text-white/70 hover:bg-white/10 hover:text-white"
              currentClassName="bg-white/10 text-white shadow-[inset_0_-2px_0_#ff1e33]"
            >
              {item.label}
            </NavLink>
          ))}
        </nav>
        <GuardedExtensionsMenu />
        <WindowControls side="left" snapTone="red" className="pr-1" />
      </div>
    </header>
  );
}
