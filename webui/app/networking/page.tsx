import { NetworkingPage } from "@/components/networking/networking-page";

export default function Networking() {
  return <NetworkingPage />;
}
