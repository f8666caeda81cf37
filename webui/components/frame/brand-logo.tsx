export function BrandLogo({ size = 24 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 32 32" aria-hidden="true" focusable="false" className="shrink-0">
      <rect width="32" height="32" rx="7" fill="#0a0a0a" />
      <text
        x="16"
        y="16"
        textAnchor="middle"
        dominantBaseline="central"
        fill="#ff1e33"
        fontWeight="900"
        fontSize="22"
        fontFamily="DejaVu Sans, Arial, sans-serif"
      >
        V
      </text>
    </svg>
  );
}
