import type { CSSProperties } from "react";

// The charts' hover box, in the theme's surface and text colours, so that it
// follows the light and dark themes like the page around it.
export const chartTooltipStyle: { contentStyle: CSSProperties; labelStyle: CSSProperties } = {
  contentStyle: {
    background: "var(--surface)",
    border: "1px solid var(--border)",
    borderRadius: 8,
    fontSize: 12,
    color: "var(--text-default)",
  },
  labelStyle: { color: "var(--text-strong)" },
};
