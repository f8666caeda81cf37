import { MobilePage } from "@/components/mobile/mobile-page";

export default function MobileRoutePage() {
  return <MobilePage />;
}
