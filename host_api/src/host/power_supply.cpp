#include "host/power_supply.h"

#include "app/file_util.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace vellmoor::host_api {

namespace {

std::string read_attr(const std::filesystem::path& dir, const char* name)
{
    auto text = read_file(dir / name);
    if (!text)
        return {};
    while (!text->empty() && (text->back() == '\n' || text->back() == ' '))
        text->pop_back();
    return *text;
}

std::optional<double> read_number(const std::filesystem::path& dir, const char* name)
{
    std::string text = read_attr(dir, name);
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

double round1(double v) { return std::round(v * 10) / 10; }

}

nlohmann::json read_power_health(const std::filesystem::path& root, const std::string& hostname)
{
    using nlohmann::json;
    std::optional<bool> mains_online;
    std::optional<std::filesystem::path> battery_dir;
    std::error_code ec;
    for (auto& entry : std::filesystem::directory_iterator(root / "sys/class/power_supply", ec)) {
        std::string type = read_attr(entry.path(), "type");
        if (type == "Mains" || type == "USB") {
            if (auto online = read_number(entry.path(), "online"))
                mains_online = mains_online.value_or(false) || *online > 0;
        } else if (type == "Battery" && !battery_dir && read_attr(entry.path(), "scope") != "Device") {
            battery_dir = entry.path();
        }
    }

    json battery = json::object();
    std::string battery_status = "unknown";
    std::optional<double> capacity;
    if (battery_dir) {
        battery_status = read_attr(*battery_dir, "status");
        if (battery_status.empty())
            battery_status = "unknown";
        battery["status"] = battery_status;
        capacity = read_number(*battery_dir, "capacity");
        if (capacity)
            battery["capacity_pct"] = *capacity;
        auto voltage = read_number(*battery_dir, "voltage_now"); // µV
        if (auto p = read_number(*battery_dir, "power_now")) // µW
            battery["power_now_w"] = round1(*p / 1e6);
        else if (auto current = read_number(*battery_dir, "current_now"); current && voltage)
            battery["power_now_w"] = round1(*current * *voltage / 1e12);
        auto energy_now = read_number(*battery_dir, "energy_now"); // µWh
        auto energy_full = read_number(*battery_dir, "energy_full");
        if (!energy_now && voltage) {
            // Some batteries report charge (µAh) rather than energy.
            if (auto c = read_number(*battery_dir, "charge_now"))
                energy_now = *c * *voltage / 1e6;
            if (auto c = read_number(*battery_dir, "charge_full"))
                energy_full = *c * *voltage / 1e6;
        }
        if (energy_now)
            battery["energy_now_wh"] = round1(*energy_now / 1e6);
        if (energy_full)
            battery["energy_full_wh"] = round1(*energy_full / 1e6);
        if (auto t = read_number(*battery_dir, "temp")) // tenths of a degree
            battery["temperature_c"] = round1(*t / 10);
        if (auto cycles = read_number(*battery_dir, "cycle_count"))
            battery["cycle_count"] = static_cast<long long>(*cycles);
    } else {
        battery["status"] = "unknown";
    }

    // Without a battery the host runs on mains whatever the kernel lists.
    bool ac_online = mains_online.value_or(!battery_dir || battery_status != "Discharging");
    if (!battery_dir)
        ac_online = true;

    std::string dot;
    std::string status;
    json alerts = json::array();
    if (!battery_dir) {
        dot = "unknown";
        status = "no battery";
    } else if (ac_online) {
        dot = "green";
        status = battery_status == "Full" ? "on mains, battery full" : "on mains";
    } else if (capacity && *capacity < 10) {
        dot = "red";
        status = "battery critical";
        alerts.push_back({ { "id", "battery-critical" }, { "severity", "critical" }, { "message", "Battery below 10 % while off mains power." } });
    } else {
        dot = "amber";
        status = "on battery";
        alerts.push_back({ { "id", "on-battery" }, { "severity", "warning" }, { "message", "The host is running on battery; it is expected to stay plugged in." } });
    }

    std::string tuned = read_attr(root / "etc/tuned", "active_profile");
    bool upower = std::filesystem::exists(root / "usr/libexec/upowerd", ec) || std::filesystem::exists(root / "usr/bin/upower", ec);
    json result {
        { "dot", dot },
        { "status", status },
        { "ac_online", ac_online },
        { "expected_plugged", true },
        { "battery", battery },
        { "host", hostname },
        { "tuned", { { "active_profile", tuned.empty() ? json(nullptr) : json(tuned) } } },
        { "policy", { { "desired_profile", ac_online ? "balanced" : "powersave" }, { "apply_enabled", false },
                        { "reason", "Dry run: the profile is suggested, not applied." } } },
        { "alerts", alerts },
        { "upower", { { "available", upower } } },
    };
    return result;
}

}
