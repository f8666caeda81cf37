#include "sandbox/device_inventory.h"

#include <algorithm>
#include <map>

namespace vellmoor::host_api {

namespace {

nlohmann::json array_of(const nlohmann::json& j, const char* key)
{
    auto it = j.find(key);
    return it != j.end() && it->is_array() ? *it : nlohmann::json::array();
}

std::string text(const nlohmann::json& j, const char* key)
{
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}

nlohmann::json inventory_answer(const nlohmann::json& inv)
{
    using nlohmann::json;
    bool available = inv.is_object() && inv.contains("available") && inv["available"].is_boolean() && inv["available"].get<bool>();
    if (!available)
        return { { "available", false }, { "summary", { { "devices", 0 }, { "runs", 0 }, { "observations", 0 } } },
            { "namespaces", json::array() }, { "runs", json::array() }, { "devices", json::array() }, { "observations", json::array() } };

    json devices = json::array();
    for (auto& d : array_of(inv, "devices"))
        if (d.is_object())
            devices.push_back({ { "id", d.value("id", json(nullptr)) }, { "namespace", text(d, "namespace") },
                { "display_name", d.value("display_name", json(nullptr)) }, { "address", text(d, "address") },
                { "last_seen_utc", text(d, "last_seen_utc") }, { "observations", d.value("observations", json(0)) } });
    // ISO-8601 UTC texts sort as their times do.
    std::stable_sort(devices.begin(), devices.end(), [](const json& a, const json& b) {
        return a["last_seen_utc"].get<std::string>() > b["last_seen_utc"].get<std::string>();
    });

    std::map<std::string, long long> per_namespace;
    long long observed = 0;
    for (auto& d : devices) {
        ++per_namespace[d["namespace"].get<std::string>()];
        if (d["observations"].is_number_integer())
            observed += d["observations"].get<long long>();
    }
    std::vector<std::pair<std::string, long long>> namespaces(per_namespace.begin(), per_namespace.end());
    std::stable_sort(namespaces.begin(), namespaces.end(), [](auto& a, auto& b) { return a.second > b.second; });
    json ns = json::array();
    for (auto& [name, count] : namespaces)
        ns.push_back({ { "namespace", name }, { "devices", count } });

    json runs = array_of(inv, "runs");
    long long total_runs = inv.contains("total_runs") && inv["total_runs"].is_number_integer() ? inv["total_runs"].get<long long>()
                                                                                                  : static_cast<long long>(runs.size());
    return {
        { "available", true },
        { "summary", { { "devices", devices.size() }, { "runs", total_runs }, { "observations", observed } } },
        { "namespaces", ns },
        { "runs", runs },
        { "devices", devices },
        { "observations", array_of(inv, "observations") },
    };
}

}
