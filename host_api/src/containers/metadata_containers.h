#pragma once

#include "containers/container_source.h"
#include "vm/vm_control.h"

namespace vellmoor::host_api {

// The demo's containers: written into each domain's product metadata, as an
// agent would report them, so the console has some to show.
class MetadataContainers final : public ContainerSource {
public:
    explicit MetadataContainers(VmControl& control)
        : m_control(control)
    {
    }
    ApiResult<nlohmann::json> containers(std::string_view vm) override { return m_control.containers(vm); }

private:
    VmControl& m_control;
};

}
