import { RoutePlaceholder } from "@/components/frame/route-placeholder";

export default function VmPage() {
  return <RoutePlaceholder title="VM" />;
}
