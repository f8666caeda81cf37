import { RoutePlaceholder } from "@/components/frame/route-placeholder";

export default function ModelsPage() {
  return <RoutePlaceholder title="Models" />;
}
