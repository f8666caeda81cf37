#include "host/power_supply.h"

#include "app/file_util.h"

#include <charconv>
#include <cmath>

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

BatteryReading read_battery(const std::filesystem::path& dir)
{
    BatteryReading b;
    if (std::string status = read_attr(dir, "status"); !status.empty())
        b.status = status;
    b.capacity_pct = read_number(dir, "capacity");
    auto voltage = read_number(dir, "voltage_now"); // µV
    if (auto p = read_number(dir, "power_now")) // µW
        b.power_now_w = round1(*p / 1e6);
    else if (auto current = read_number(dir, "current_now"); current && voltage)
        b.power_now_w = round1(*current * *voltage / 1e12);
    auto energy_now = read_number(dir, "energy_now"); // µWh
    auto energy_full = read_number(dir, "energy_full");
    if (!energy_now && voltage) {
        // Some batteries report charge (µAh) rather than energy.
        if (auto c = read_number(dir, "charge_now"))
            energy_now = *c * *voltage / 1e6;
        if (auto c = read_number(dir, "charge_full"))
            energy_full = *c * *voltage / 1e6;
    }
    if (energy_now)
        b.energy_now_wh = round1(*energy_now / 1e6);
    if (energy_full)
        b.energy_full_wh = round1(*energy_full / 1e6);
    if (auto t = read_number(dir, "temp")) // tenths of a degree
        b.temperature_c = round1(*t / 10);
    if (auto cycles = read_number(dir, "cycle_count"))
        b.cycle_count = static_cast<long long>(*cycles);
    return b;
}

nlohmann::json optional_number(const std::optional<double>& v)
{
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

nlohmann::json alert(const char* id, const char* severity, const char* message)
{
    return { { "id", id }, { "severity", severity }, { "message", message } };
}

}

PowerReading read_power_supplies(const std::filesystem::path& root)
{
    PowerReading r;
    std::error_code ec;
    for (auto& entry : std::filesystem::directory_iterator(root / "sys/class/power_supply", ec)) {
        r.any_supply = true;
        std::string type = read_attr(entry.path(), "type");
        if (type == "Mains" || type == "USB") {
            if (auto online = read_number(entry.path(), "online"))
                r.mains_online = r.mains_online.value_or(false) || *online > 0;
        } else if (type == "Battery" && !r.battery && read_attr(entry.path(), "scope") != "Device") {
            // A "Device" battery is a mouse's or a keyboard's, not the host's.
            r.battery = read_battery(entry.path());
        }
    }
    return r;
}

bool on_mains(const PowerReading& r)
{
    if (!r.battery)
        return true;
    return r.mains_online.value_or(r.battery->status != "Discharging");
}

nlohmann::json power_health(const PowerFacts& f)
{
    using nlohmann::json;
    const PowerReading& r = f.reading;
    const bool mains = on_mains(r);
    const bool stays_plugged = f.expectation == PowerExpectation::StaysPlugged;

    json battery = json::object();
    std::optional<double> capacity;
    if (r.battery) {
        const BatteryReading& b = *r.battery;
        capacity = b.capacity_pct;
        battery = {
            { "status", b.status },
            { "capacity_pct", optional_number(b.capacity_pct) },
            { "power_now_w", optional_number(b.power_now_w) },
            { "energy_now_wh", optional_number(b.energy_now_wh) },
            { "energy_full_wh", optional_number(b.energy_full_wh) },
            { "temperature_c", optional_number(b.temperature_c) },
            { "cycle_count", b.cycle_count ? json(*b.cycle_count) : json(nullptr) },
        };
    } else {
        battery["status"] = "unknown";
    }

    std::string dot;
    std::string status;
    json alerts = json::array();
    if (!r.battery) {
        dot = "unknown";
        status = r.any_supply ? "no battery" : "no power telemetry";
    } else if (mains) {
        dot = "green";
        status = r.battery->status == "Full" ? "on mains, battery full" : "on mains";
    } else if (capacity && *capacity < 10) {
        dot = "red";
        status = "battery critical";
        alerts.push_back(alert("battery-critical", "critical", "Battery below 10 % while off mains power."));
    } else if (stays_plugged) {
        dot = "amber";
        status = "on battery";
        alerts.push_back(alert("on-battery", "warning", "The host is running on battery; it is expected to stay plugged in."));
    } else if (capacity && *capacity < 20) {
        dot = "amber";
        status = "battery low";
        alerts.push_back(alert("battery-low", "warning", "Battery below 20 % while off mains power."));
    } else {
        dot = "green";
        status = "on battery";
    }

    // The policy only suggests a profile: switching tuned profiles is the
    // operator's call until the policy may apply it.
    std::string reason = f.tuned.installed ? "Dry run: the profile is suggested, not applied."
                                           : "tuned is not installed, so there is no profile to apply.";
    json tracking = json::object();
    if (f.session && r.battery) {
        tracking["current_session"] = {
            { "status", f.session->on_mains ? "on mains" : "on battery" },
            { "elapsed_s", f.session->elapsed_s },
            { "pct_delta", f.session->pct_delta ? json(round1(*f.session->pct_delta)) : json(nullptr) },
        };
    }

    return {
        { "dot", dot },
        { "status", status },
        { "ac_online", mains },
        { "expected_plugged", stays_plugged },
        { "battery", battery },
        { "tracking", tracking },
        { "host", f.hostname },
        { "tuned", { { "active_profile", f.tuned.active_profile ? json(*f.tuned.active_profile) : json(nullptr) } } },
        { "policy", { { "desired_profile", mains ? "virtual-host" : "powersave" }, { "apply_enabled", false }, { "reason", reason } } },
        { "alerts", alerts },
        // Whether anything here comes from the host at all; without it the
        // page says so instead of showing made-up readings.
        { "upower", { { "available", r.any_supply } } },
    };
}

}
