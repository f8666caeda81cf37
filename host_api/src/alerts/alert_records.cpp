/*
 * Turns agent-supplied JSON into the records the console reads, and checks a subscription request
 * against the alert catalog. alert_definition and alert_device each build a fresh object holding
 * only known keys of the expected type, and alert_list applies one of them across an array,
 * keeping only entries that do not come back null. read_subscription_change checks a request body
 * field by field and returns the first problem as a 400; alerts_health counts the devices that
 * have at least one subscription.
 */
#include "alerts/alert_records.h"

#include "core/text_rules.h"

#include <algorithm>

namespace vellmoor::host_api {

namespace {

// A missing or wrongly typed field is left out of `to` entirely rather than being set to null.
void copy_text(const nlohmann::json& from, nlohmann::json& to, const char* key)
{
    if (auto it = from.find(key); it != from.end() && it->is_string())
        to[key] = *it;
}

// The empty string stands for both a missing id and a non-string one, so callers treat both as
// having no id.
std::string id_of(const nlohmann::json& j, const char* key)
{
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}

nlohmann::json alert_definition(const nlohmann::json& j)
{
    // Null is the result alert_list drops, so an entry without a usable id disappears from the
    // list.
    if (!j.is_object() || id_of(j, "id").empty())
        return nullptr;
    nlohmann::json out = nlohmann::json::object();
    for (const char* key : { "id", "category", "title", "desc", "default_ntfy_topic" })
        copy_text(j, out, key);
    return out;
}

nlohmann::json alert_device(const nlohmann::json& j)
{
    if (!j.is_object() || id_of(j, "device_id").empty())
        return nullptr;
    nlohmann::json out = nlohmann::json::object();
    for (const char* key : { "device_id", "name", "platform" })
        copy_text(j, out, key);
    // Non-string ids are skipped, and the array is always written, so a device record carries a
    // possibly empty subscriptions list even when the agent sent none.
    nlohmann::json subscriptions = nlohmann::json::array();
    if (auto it = j.find("subscriptions"); it != j.end() && it->is_array())
        for (auto& id : *it)
            if (id.is_string())
                subscriptions.push_back(id);
    out["subscriptions"] = std::move(subscriptions);
    if (auto it = j.find("last_seen"); it != j.end() && it->is_number())
        out["last_seen"] = it->get<long long>();
    return out;
}

nlohmann::json alert_list(const nlohmann::json& entries, nlohmann::json (*read)(const nlohmann::json&))
{
    nlohmann::json out = nlohmann::json::array();
    if (entries.is_array())
        for (auto& e : entries)
            if (auto record = read(e); !record.is_null())
                out.push_back(std::move(record));
    return out;
}

ApiResult<SubscriptionChange> read_subscription_change(const nlohmann::json& body, const nlohmann::json& catalog)
{
    SubscriptionChange change;
    auto device = body.find("device_id");
    if (device == body.end() || !device->is_string() || device->get<std::string>().empty())
        return api_error(400, "device_id must be the device's id");
    change.device_id = device->get<std::string>();
    if (auto problem = text_problem(change.device_id, LineBreaks::Refused))
        return api_error(400, "device_id " + *problem);
    // The limit is in bytes, not characters.
    if (change.device_id.size() > 200)
        return api_error(400, "device_id is longer than 200 bytes");
    auto ids = body.find("alert_ids");
    if (ids == body.end() || !ids->is_array())
        return api_error(400, "alert_ids must be the list of the device's alert ids");
    std::vector<std::string> asked;
    for (auto& id : *ids) {
        if (!id.is_string())
            return api_error(400, "alert_ids must hold only alert ids");
        asked.push_back(id.get<std::string>());
    }
    // A catalog entry without a string id contributes an empty string, which the final loop never
    // copies into the change.
    std::vector<std::string> known;
    if (catalog.is_array())
        for (auto& a : catalog)
            known.push_back(id_of(a, "id"));
    for (auto& id : asked)
        if (std::find(known.begin(), known.end(), id) == known.end())
            return api_error(400, "alert_ids: the catalog has no alert \"" + (id.size() > 100 || text_problem(id, LineBreaks::Refused) ? std::string("?") : id) + "\"");
    // Walking the catalog rather than the request puts ids in catalog order, and the last check
    // drops repeats: catalog [a, b, c] with alert_ids [c, a, c] gives [a, c].
    for (auto& id : known)
        if (!id.empty() && std::find(asked.begin(), asked.end(), id) != asked.end()
            && std::find(change.alert_ids.begin(), change.alert_ids.end(), id) == change.alert_ids.end())
            change.alert_ids.push_back(id);
    return change;
}

nlohmann::json alerts_health(const nlohmann::json& devices)
{
    // Counts devices, not subscriptions: a device with three alerts counts once, and one with an
    // empty or missing list not at all.
    long long subscribed = 0;
    if (devices.is_array())
        for (auto& d : devices)
            if (auto it = d.find("subscriptions"); it != d.end() && it->is_array() && !it->empty())
                ++subscribed;
    // Example: two of three devices with subscriptions gives "2 devices subscribed" and a green
    // dot.
    std::string status = subscribed == 0 ? "no devices subscribed"
        : subscribed == 1                ? "1 device subscribed"
                                         : std::to_string(subscribed) + " devices subscribed";
    return { { "dot", subscribed > 0 ? "green" : "amber" }, { "status", status } };
}

}
