import { RoutePlaceholder } from "@/components/frame/route-placeholder";

export default function DoctrinePage() {
  return <RoutePlaceholder title="Doctrine" />;
}
