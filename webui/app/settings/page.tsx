import { RoutePlaceholder } from "@/components/frame/route-placeholder";

export default function SettingsPage() {
  return <RoutePlaceholder title="Settings" />;
}
