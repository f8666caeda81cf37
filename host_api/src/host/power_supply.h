#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace vellmoor::host_api {

// Whether the host is one that should stay on mains power: a server in a
// rack is, a laptop that runs a few VMs is not. A setting of the service.
enum class PowerExpectation {
    StaysPlugged,
    MayRunOnBattery,
};

struct BatteryReading {
    std::string status = "unknown"; // the kernel's word: "Charging", "Discharging", "Full" ...
    std::optional<double> capacity_pct;
    std::optional<double> power_now_w;
    std::optional<double> energy_now_wh;
    std::optional<double> energy_full_wh;
    std::optional<double> temperature_c;
    std::optional<long long> cycle_count;
};

// What the kernel's power_supply class says about the host.
struct PowerReading {
    // Nothing when no mains or USB supply reports whether it is online.
    std::optional<bool> mains_online;
    std::optional<BatteryReading> battery;
    // Any supply listed at all; a VM or container usually lists none.
    bool any_supply = false;
};

// `root` is "/" normally; tests point it at a fixture tree.
PowerReading read_power_supplies(const std::filesystem::path& root);

// The current power session: the time since the host last went onto or off
// mains power, as this service saw it, and the battery's change since.
struct PowerSession {
    bool on_mains = true;
    long long elapsed_s = 0;
    std::optional<double> pct_delta;
};

struct TunedReading {
    bool installed = false;
    std::optional<std::string> active_profile;
};

struct PowerFacts {
    PowerReading reading;
    PowerExpectation expectation = PowerExpectation::StaysPlugged;
    TunedReading tuned;
    std::optional<PowerSession> session;
    std::string hostname;
};

// Whether the host counts as on mains power: a host without a battery runs
// on mains whatever the kernel lists, and a battery that is not discharging
// stands in for a mains supply that says nothing.
bool on_mains(const PowerReading&);

// The answer of "/api/power/health": the dot, the status line and the alerts
// graded from the readings and the expectation, and the profile the policy
// would apply. Pure, so every grade is a row of a table test.
nlohmann::json power_health(const PowerFacts&);

}
