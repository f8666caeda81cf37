import { RoutePlaceholder } from "@/components/frame/route-placeholder";

export default function PublicCloudsPage() {
  return <RoutePlaceholder title="Public Clouds" />;
}
