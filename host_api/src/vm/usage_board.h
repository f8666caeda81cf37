#pragma once

#include "vm/domain_facts.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vellmoor::host_api {

// The latest usage reading per VM, written by the metric sampler and read
// when VM records are built.
class UsageBoard {
public:
    void publish(std::map<std::string, VmUsage, std::less<>> latest)
    {
        std::lock_guard lock(m_mutex);
        m_latest = std::move(latest);
    }

    std::optional<VmUsage> get(std::string_view name) const
    {
        std::lock_guard lock(m_mutex);
        auto it = m_latest.find(name);
        if (it == m_latest.end())
            return std::nullopt;
        return it->second;
    }

private:
    mutable std::mutex m_mutex; // guards m_latest
    std::map<std::string, VmUsage, std::less<>> m_latest;
};

}
