import { Suspense } from "react";
import { ConsolePage } from "@/components/console/console-page";

export default function Console() {
  // The VM's name comes from the query, which a static page reads in the browser.
  return (
    <Suspense fallback={null}>
      <ConsolePage />
    </Suspense>
  );
}
