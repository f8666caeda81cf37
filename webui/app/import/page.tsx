import { RoutePlaceholder } from "@/components/frame/route-placeholder";

export default function ImportPage() {
  return <RoutePlaceholder title="Import" />;
}
