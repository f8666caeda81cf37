#pragma once

#include "core/api_error.h"
#include "host/memory_policy.h"

#include <functional>
#include <string>
#include <string_view>

namespace vellmoor::host_api {

class Hypervisor;

// What the memory policy says about an action that makes a domain run.
struct MemoryCapVerdict {
    enum class Outcome {
        Fits,
        Warn, // over the cap, and the policy only warns
        Block, // over the cap, and the policy blocks
    };
    Outcome outcome = Outcome::Fits;
    std::string message; // empty when it fits
};

// The rule, pure: `others_mb` is what the other running domains hold,
// `held_mb` what this one holds now (0 when it is off), `after_mb` what it
// will hold. An action that does not add to what is held (resuming a
// paused guest) is never stopped by the cap. `what` starts the message:
// "starting web1 would commit ...".
MemoryCapVerdict judge_memory_cap(const MemoryPolicy&, long long others_mb, long long held_mb, long long after_mb, std::string_view what);

// The one check every path that makes a domain run goes through: start,
// resume, a revert to a snapshot taken while running, and the restart of
// a crashed guest.
class MemoryCap {
public:
    MemoryCap(Hypervisor&, std::function<MemoryPolicy()>);

    // Reads the running domains from libvirt and judges. `memory_mb` is
    // what `name` will hold once it runs.
    ApiResult<MemoryCapVerdict> judge(std::string_view name, long long memory_mb, std::string_view what);
    // judge() as an answer: 409 when blocked; a warning is logged.
    ApiResult<void> check(std::string_view name, long long memory_mb, std::string_view what);

private:
    Hypervisor& m_hv;
    std::function<MemoryPolicy()> m_policy;
};

}
