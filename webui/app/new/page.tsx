import { CloneForm } from "@/components/create/clone-form";
import { CreatePageFrame } from "@/components/create/create-page-frame";

export default function NewVmPage() {
  return (
    <CreatePageFrame
      heading="New VM"
      intro="Spin up a new appliance from a curated OS template. Networking, cloud-init, and the on-prem subnet are configured automatically."
    >
      <CloneForm />
    </CreatePageFrame>
  );
}
