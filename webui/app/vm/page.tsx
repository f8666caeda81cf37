import { Suspense } from "react";
import { VmDetailPage } from "@/components/vm-detail/vm-detail-page";

export default function Vm() {
  // The VM's name comes from the query, which a static page reads in the browser.
  return (
    <Suspense fallback={null}>
      <VmDetailPage />
    </Suspense>
  );
}
