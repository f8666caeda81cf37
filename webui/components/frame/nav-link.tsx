"use client";

import Link from "next/link";
import { usePathname } from "next/navigation";
import type { ReactNode } from "react";
import { cn } from "@/lib/cn";
import { isCurrentPage } from "./nav-items";

/** A navigation link that marks itself as the current page, for the eye and for assistive technology. */
export function NavLink({
  href,
  className,
  currentClassName,
  role,
  onClick,
  children,
}: {
  href: string;
  className: string;
  currentClassName: string;
  role?: "menuitem";
  onClick?: () => void;
  children: ReactNode;
}) {
  const current = isCurrentPage(usePathname(), href);
  return (
    <Link
      href={href}
      role={role}
      tabIndex={role === "menuitem" ? -1 : undefined}
      aria-current={current ? "page" : undefined}
      onClick={onClick}
      className={cn(className, current && currentClassName)}
    >
      {children}
    </Link>
  );
}
