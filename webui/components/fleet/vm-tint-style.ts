import type { CSSProperties } from "react";
import type { CardTint } from "@/lib/vm-rules";

/** The custom properties the `vm-tint` class draws a card's tint from. */
export const tintStyle = (tint: CardTint) =>
  ({
    "--tint-bg": tint.background,
    "--tint-bg-dark": tint.backgroundDark,
    "--tint-border": tint.border,
    "--tint-border-hover": tint.hoverBorder,
  }) as CSSProperties;
