import { RoutePlaceholder } from "@/components/frame/route-placeholder";

export default function NetworkingPage() {
  return <RoutePlaceholder title="Networking" />;
}
