import type { IconDefinition } from "@fortawesome/fontawesome-common-types";
import type { CSSProperties } from "react";

/** Draws one icon definition of the icon packages as an inline SVG. */
export function FaIcon({
  icon,
  size,
  className,
  style,
}: {
  icon: IconDefinition;
  size?: number;
  className?: string;
  style?: CSSProperties;
}) {
  const [width, height, , , path] = icon.icon;
  const paths = Array.isArray(path) ? path : [path];
  return (
    <svg
      viewBox={`0 0 ${width} ${height}`}
      width={size}
      height={size}
      aria-hidden="true"
      focusable="false"
      fill="currentColor"
      className={className}
      style={style}
    >
      {paths.map((d, i) => (
        <path key={i} d={d} />
      ))}
    </svg>
  );
}
