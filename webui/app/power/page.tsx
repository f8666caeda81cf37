import { RoutePlaceholder } from "@/components/frame/route-placeholder";

export default function PowerPage() {
  return <RoutePlaceholder title="Power" />;
}
