import type { IconDefinition } from "@fortawesome/fontawesome-common-types";
import { faBolt } from "@fortawesome/free-solid-svg-icons/faBolt";
import { faCircleNodes } from "@fortawesome/free-solid-svg-icons/faCircleNodes";
import { faFingerprint } from "@fortawesome/free-solid-svg-icons/faFingerprint";
import { faGlobe } from "@fortawesome/free-solid-svg-icons/faGlobe";
import { faMicrochip } from "@fortawesome/free-solid-svg-icons/faMicrochip";
import { faTowerBroadcast } from "@fortawesome/free-solid-svg-icons/faTowerBroadcast";
import { faWaveSquare } from "@fortawesome/free-solid-svg-icons/faWaveSquare";
import { FaIcon } from "@/components/ui/fa-icon";
import { cn } from "@/lib/cn";
import type { UtilityKey } from "@/lib/extensions";

const utilities: Record<UtilityKey, { icon: IconDefinition; colour: string; label: string }> = {
  dns: { icon: faGlobe, colour: "#6366F1", label: "DNS" },
  mesh: { icon: faCircleNodes, colour: "#C026D3", label: "Mesh" },
  derp: { icon: faTowerBroadcast, colour: "#EA580C", label: "DERP relays" },
  workload: { icon: faFingerprint, colour: "#0D9488", label: "Workload ID" },
  host: { icon: faMicrochip, colour: "#78716C", label: "Host" },
  // Yellow-600 a touch darker, so the white bolt holds 3:1.
  power: { icon: faBolt, colour: "#C08304", label: "Power" },
  telemetry: { icon: faWaveSquare, colour: "#0284C7", label: "Telemetry" },
};

/** A white icon on a coloured square; shared by utility and provider badges. */
export function IconSquare({
  icon,
  colour,
  label,
  size = 18,
  className,
}: {
  icon: IconDefinition;
  colour: string;
  label: string;
  size?: number;
  className?: string;
}) {
  const inner = size - Math.round(0.22 * size);
  return (
    <span
      role="img"
      aria-label={label}
      title={label}
      className={cn("inline-flex shrink-0 items-center justify-center text-white", className)}
      style={{
        width: size,
        height: size,
        borderRadius: 5,
        background: colour,
        boxShadow: "inset 0 0 0 1px rgba(0,0,0,0.2)",
      }}
    >
      <FaIcon icon={icon} style={{ width: inner, height: inner }} />
    </span>
  );
}

export function UtilityBadge({ util, size = 18, className }: { util: UtilityKey; size?: number; className?: string }) {
  const { icon, colour, label } = utilities[util];
  return <IconSquare icon={icon} colour={colour} label={label} size={size} className={className} />;
}
