#include "sandbox/sandbox_time.h"

#include "sandbox/sandbox_store.h"
#include "sandbox/utc_time.h"

namespace vellmoor::host_api {

namespace {

constexpr std::size_t kRunsKept = 30;
constexpr std::size_t kObservationsKept = 60;

long long integer(const nlohmann::json& j, const char* key, long long fallback)
{
    auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<long long>() : fallback;
}

std::string text(const nlohmann::json& j, const char* key)
{
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

struct Collector {
    const char* source;
    const char* interface;
};

Collector collector_for(const std::string& ns)
{
    if (ns == "lan")
        return { "arp-scan", "eth0" };
    if (ns == "wifi-bss")
        return { "wifi-survey", "wlan1" };
    if (ns == "bluetooth")
        return { "bt-inquiry", "hci0" };
    return { "passive", "eth0" };
}

void trim(nlohmann::json& list, std::size_t keep)
{
    if (list.size() > keep)
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(keep), list.end());
}

}

bool advance_inventory(nlohmann::json& inv, long long now)
{
    if (!inv.is_object() || !inv.value("available", false))
        return false;
    auto& runs = inv["runs"];
    auto& devices = inv["devices"];
    if (!runs.is_array() || !devices.is_array() || devices.empty())
        return false;
    const long long every = integer(inv, "run_every_s", 300);
    long long last_id = 0;
    std::optional<long long> last_start;
    if (!runs.empty() && runs[0].is_object()) {
        last_id = integer(runs[0], "id", 0);
        last_start = parse_utc_text(text(runs[0], "started_utc"));
    }
    if (last_start && now - *last_start < every)
        return false;

    // A demo left alone for a day catches up with one run, not hundreds.
    const long long id = last_id + 1;
    static constexpr const char* kLocations[] = { "rack-a", "office", "workshop" };
    bool partial = id % 6 == 0;
    nlohmann::json run {
        { "id", id },
        { "status", partial ? "partial" : "ok" },
        { "location", kLocations[id % 3] },
        { "started_utc", utc_text(now) },
    };
    if (partial)
        run["notes"] = "bluetooth adapter busy; wired and Wi-Fi only";
    runs.insert(runs.begin(), run);
    trim(runs, kRunsKept);
    inv["total_runs"] = integer(inv, "total_runs", static_cast<long long>(runs.size()) - 1) + 1;

    auto& observations = inv["observations"];
    if (!observations.is_array())
        observations = nlohmann::json::array();
    const std::size_t n = devices.size();
    for (long long j = 0; j < 3; ++j) {
        auto& d = devices[static_cast<std::size_t>((id * 7 + j * 5) % static_cast<long long>(n))];
        if (!d.is_object())
            continue;
        std::string ns = text(d, "namespace");
        if (partial && ns == "bluetooth")
            continue;
        Collector c = collector_for(ns);
        nlohmann::json o {
            { "namespace", ns },
            { "display_name", d.contains("display_name") ? d["display_name"] : nlohmann::json(nullptr) },
            { "ssid", ns == "wifi-bss" ? d.value("ssid", nlohmann::json(nullptr)) : nlohmann::json(nullptr) },
            { "ip_address", ns == "lan" ? d.value("ip_address", nlohmann::json(nullptr)) : nlohmann::json(nullptr) },
            { "address", text(d, "address") },
            { "source", c.source },
            { "signal_dbm", ns == "lan" ? nlohmann::json(nullptr) : nlohmann::json(-40 - (id * 13 + j * 7) % 45) },
            { "interface", c.interface },
            { "observed_utc", utc_text(now) },
        };
        observations.insert(observations.begin(), std::move(o));
        d["last_seen_utc"] = utc_text(now);
        d["observations"] = integer(d, "observations", 0) + 1;
    }
    trim(observations, kObservationsKept);
    return true;
}

bool advance_models(nlohmann::json& models, long long now)
{
    if (!models.is_object())
        return false;
    const long long at = integer(models, "drift_at", 0);
    if (at != 0 && now - at < 900)
        return false;
    models["drift_at"] = now;
    if (at == 0)
        return true; // the first read only starts the clock
    auto pct = models.find("disk_free_pct");
    if (pct == models.end() || !pct->is_number())
        return true;
    long long free = static_cast<long long>(pct->get<double>()) - 1;
    // Below a quarter free, the appliance prunes its least-used models.
    models["disk_free_pct"] = free < 25 ? 48 : free;
    return true;
}

nlohmann::json advanced(SandboxStore& store, const char* key, bool (*step)(nlohmann::json&, long long), long long now)
{
    nlohmann::json value = store.get(key);
    if (!step(value, now))
        return value;
    auto saved = store.update(key, [&](nlohmann::json& v) { step(v, now); });
    // A state that cannot be saved still answers as it stands.
    return saved ? *saved : store.get(key);
}

}
