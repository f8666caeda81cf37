#pragma once

#include "host/power_source.h"
#include "sandbox/sandbox_store.h"

namespace vellmoor::host_api {

// The demo's power health: the seeded readings, whatever the machine the
// demo runs on has.
class SandboxPowerSource final : public PowerSource {
public:
    explicit SandboxPowerSource(const SandboxStore& sandbox)
        : m_sandbox(sandbox)
    {
    }
    nlohmann::json health() override { return m_sandbox.get("power"); }

private:
    const SandboxStore& m_sandbox;
};

}
