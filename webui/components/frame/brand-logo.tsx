export function BrandLogo({ size = 24 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 32 32" aria-hidden="true" focusable="false" className="shrink-0">
      {/* The light edge keeps the dark square visible on the dark header. */}
      <rect x="0.75" y="0.75" width="30.5" height="30.5" rx="6.25" fill="#0a0a0a" stroke="rgba(255,255,255,0.4)" strokeWidth="1.5" />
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
