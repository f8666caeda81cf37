import { SecurityPage } from "@/components/security/security-page";

export default function SecurityRoutePage() {
  return <SecurityPage />;
}
