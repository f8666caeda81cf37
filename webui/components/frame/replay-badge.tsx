export function ReplayBadge({ size = 18, className }: { size?: number; className?: string }) {
  return (
    <svg
      role="img"
      aria-label="Vellmoor Replay"
      width={size}
      height={size}
      viewBox="0 0 20 20"
      className={className}
      style={{ flexShrink: 0 }}
    >
      <title>Vellmoor Replay — session replay &amp; product support</title>
      <circle cx="10" cy="10" r="9.5" fill="#2563eb" stroke="rgba(0,0,0,0.18)" />
      <path d="M8 6.2 L14 9.3 Q15 10 14 10.7 L8 13.8 Q7 14.3 7 13.2 V6.8 Q7 5.7 8 6.2 Z" fill="#fff" />
    </svg>
  );
}
