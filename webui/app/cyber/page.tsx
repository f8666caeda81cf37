import { RoutePlaceholder } from "@/components/frame/route-placeholder";

export default function CyberPage() {
  return <RoutePlaceholder title="Cyber" />;
}
