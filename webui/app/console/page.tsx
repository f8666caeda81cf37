import { RoutePlaceholder } from "@/components/frame/route-placeholder";

export default function ConsolePage() {
  return <RoutePlaceholder title="Console" />;
}
