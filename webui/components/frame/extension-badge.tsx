import { extensionBadges, type ExtensionKey } from "@/lib/extensions";

export function ExtensionBadge({ ext, size = 18, className }: { ext: ExtensionKey; size?: number; className?: string }) {
  const { letter, colour, label } = extensionBadges[ext];
  const name = label || `${letter} badge`;
  return (
    <svg
      role="img"
      aria-label={name}
      width={size}
      height={size}
      viewBox="0 0 20 20"
      className={className}
      style={{ flexShrink: 0 }}
    >
      <title>{name}</title>
      <rect x="0.5" y="0.5" width="19" height="19" rx="5" fill={colour} stroke="rgba(0,0,0,0.18)" />
      <text
        x="10"
        y="10"
        textAnchor="middle"
        dominantBaseline="central"
        fill="#fff"
        fontWeight="800"
        fontSize="13"
        fontFamily="ui-sans-serif, system-ui, -apple-system, 'Segoe UI', Roboto, sans-serif"
      >
        {letter}
      </text>
    </svg>
  );
}
