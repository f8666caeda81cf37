import { DoctrinePage } from "@/components/doctrine/doctrine-page";

// Static: pre-rendered with the export, and never revalidated.
export const dynamic = "force-static";

export default function DoctrineRoutePage() {
  return <DoctrinePage />;
}
