#pragma once

#include "host/proc_readers.h"

#include <mutex>
#include <optional>

namespace vellmoor::host_api {

// The host's CPU busy share needs two readings; this keeps the previous one
// so that a request can answer at once with the share since the last tick.
class HostLoadSampler {
public:
    explicit HostLoadSampler(const ProcReader&);

    void tick();
    double cpu_pct() const;

private:
    const ProcReader& m_proc;
    mutable std::mutex m_mutex; // guards the fields below
    std::optional<CpuTimes> m_last;
    double m_cpu_pct = 0;
};

}
