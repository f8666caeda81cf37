#include "mobile/share_request.h"

namespace vellmoor::host_api {

namespace {

using Problem = std::unexpected<ApiError>;

bool has_control_char(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    return false;
}

std::string trimmed(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return std::string(s);
}

// A required one-line text of 1 to `max` bytes, blanks at the ends dropped.
ApiResult<std::string> text(const nlohmann::json& body, const char* key, std::size_t max)
{
    auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return api_error(400, std::string(key) + " is required");
    if (!it->is_string())
        return api_error(400, std::string(key) + " must be a string");
    std::string value = trimmed(it->get<std::string>());
    if (value.empty())
        return api_error(400, std::string(key) + " is required");
    if (value.size() > max)
        return api_error(400, std::string(key) + " is longer than " + std::to_string(max) + " bytes");
    if (has_control_char(value))
        return api_error(400, std::string(key) + " holds a control character");
    return value;
}

ApiResult<std::string> one_of(const nlohmann::json& body, const char* key, std::initializer_list<std::string_view> allowed)
{
    auto value = text(body, key, 64);
    if (!value)
        return value;
    for (auto a : allowed)
        if (*value == a)
            return value;
    std::string list;
    for (auto a : allowed)
        list += (list.empty() ? "\"" : ", \"") + std::string(a) + "\"";
    return api_error(400, std::string(key) + " must be one of " + list);
}

}

std::string role_name(ShareRole role)
{
    return role == ShareRole::Scanner ? "scanner" : "provider";
}

ApiResult<ShareRequest> read_share_request(const nlohmann::json& body)
{
    ShareRequest r;
    auto role = one_of(body, "request_role", { "provider", "scanner" });
    if (!role)
        return Problem(role.error());
    r.role = *role == "scanner" ? ShareRole::Scanner : ShareRole::Provider;

    auto device = text(body, "device_name", 64);
    if (!device)
        return Problem(device.error());
    r.device_name = *device;
    // An SSID is at most 32 octets.
    auto ssid = text(body, "ssid", 32);
    if (!ssid)
        return Problem(ssid.error());
    r.ssid = *ssid;

    auto source = one_of(body, "source_host", { r.role == ShareRole::Scanner ? "iPhone" : "Armor 27T Pro" });
    if (!source)
        return Problem(source.error());
    r.source_host = *source;
    auto target = one_of(body, "target_host", { "GL-XE3000" });
    if (!target)
        return Problem(target.error());
    r.target_host = *target;
    auto mesh = one_of(body, "mesh_node", { "VELLMOOR-NETWORKING-001" });
    if (!mesh)
        return Problem(mesh.error());
    r.mesh_node = *mesh;

    if (r.role == ShareRole::Scanner) {
        auto provider = text(body, "provider_device", 64);
        if (!provider)
            return Problem(provider.error());
        r.provider_device = *provider;
    } else if (auto it = body.find("provider_device"); it != body.end() && !it->is_null()) {
        return api_error(400, "provider_device is only for the scanner role");
    }

    auto connection = text(body, "connection_state", 64);
    if (!connection)
        return Problem(connection.error());
    r.connection_state = *connection;
    auto signal = one_of(body, "signal_label", { "online", "offline" });
    if (!signal)
        return Problem(signal.error());
    r.signal_label = *signal;

    if (auto it = body.find("note"); it != body.end() && !it->is_null()) {
        auto note = text(body, "note", 200);
        if (!note)
            return Problem(note.error());
        r.note = *note;
    }
    return r;
}

nlohmann::json share_request_json(const ShareRequest& r)
{
    nlohmann::json j {
        { "device_name", r.device_name },
        { "ssid", r.ssid },
        { "source_host", r.source_host },
        { "target_host", r.target_host },
        { "mesh_node", r.mesh_node },
        { "request_role", role_name(r.role) },
        { "provider_device", r.provider_device ? nlohmann::json(*r.provider_device) : nlohmann::json(nullptr) },
        { "connection_state", r.connection_state },
        { "signal_label", r.signal_label },
    };
    if (r.note)
        j["note"] = *r.note;
    return j;
}

}
