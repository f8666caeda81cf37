import { RoutePlaceholder } from "@/components/frame/route-placeholder";

export default function VellmoorReplayPage() {
  return <RoutePlaceholder title="Vellmoor Replay" />;
}
