#pragma once

#include "host/power_supply.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace vellmoor::host_api {

// Where "/api/power/health" comes from: the host itself, or the demo's
// sandbox.
class PowerSource {
public:
    virtual ~PowerSource() = default;
    virtual nlohmann::json health() = 0;
};

// The host's own readings: the kernel's power supplies on every call (cheap
// file reads), and tuned's active profile, which costs a process, at most
// once a minute.
class HostPowerSource final : public PowerSource {
public:
    struct Config {
        std::filesystem::path root = "/";
        PowerExpectation expectation = PowerExpectation::StaysPlugged;
        std::string tuned_program = "tuned-adm";
        std::chrono::seconds tuned_timeout { 3 };
        long long tuned_refresh_s = 60;
    };

    HostPowerSource(Config, std::function<long long()> now, std::function<std::string()> hostname);
    nlohmann::json health() override;

private:
    struct SessionStart {
        bool on_mains = true;
        long long since = 0;
        std::optional<double> capacity_pct;
    };

    Config m_config;
    std::function<long long()> m_now;
    std::function<std::string()> m_hostname;
    std::mutex m_mutex; // guards m_session, m_tuned and m_tuned_at
    std::optional<SessionStart> m_session;
    TunedReading m_tuned;
    std::optional<long long> m_tuned_at;
};

}
