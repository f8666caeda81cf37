import { RoutePlaceholder } from "@/components/frame/route-placeholder";

export default function SignalsPage() {
  return <RoutePlaceholder title="Signals" />;
}
