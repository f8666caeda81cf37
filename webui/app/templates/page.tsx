import { RoutePlaceholder } from "@/components/frame/route-placeholder";

export default function TemplatesPage() {
  return <RoutePlaceholder title="Templates" />;
}
