import { ReplayPage } from "@/components/replay/replay-page";

export default function ReplayRoutePage() {
  return <ReplayPage />;
}
