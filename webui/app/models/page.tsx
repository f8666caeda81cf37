import { ModelsPage } from "@/components/models/models-page";

export default function ModelsRoutePage() {
  return <ModelsPage />;
}
