import { RoutePlaceholder } from "@/components/frame/route-placeholder";

export default function MobilePage() {
  return <RoutePlaceholder title="Mobile" />;
}
