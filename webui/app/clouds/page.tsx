import { CloudsPage } from "@/components/clouds/clouds-page";

export default function CloudsRoutePage() {
  return <CloudsPage />;
}
