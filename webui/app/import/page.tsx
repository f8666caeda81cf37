import { CreatePageFrame } from "@/components/create/create-page-frame";
import { ImportForm } from "@/components/create/import-form";

export default function ImportPage() {
  return (
    <CreatePageFrame
      heading="Import existing image"
      intro="Bring up an existing qcow2 / raw disk as a new VM. The image is copied into the libvirt store before being attached."
    >
      <ImportForm />
    </CreatePageFrame>
  );
}
