import { SignalsPage } from "@/components/signals/signals-page";

export default function SignalsRoutePage() {
  return <SignalsPage />;
}
