import { RoutePlaceholder } from "@/components/frame/route-placeholder";

export default function SecurityPage() {
  return <RoutePlaceholder title="Security" />;
}
