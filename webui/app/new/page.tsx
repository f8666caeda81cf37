import { RoutePlaceholder } from "@/components/frame/route-placeholder";

export default function NewVmPage() {
  return <RoutePlaceholder title="New VM" />;
}
