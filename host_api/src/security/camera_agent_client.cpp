/*
 * Talks to the camera agent over HTTP and narrows every answer to the fields the console uses.
 * Each public method builds an agent path and goes through call, which prefixes the base URL, sets
 * the time limit, and turns transport failures and non-2xx statuses into API errors; get_json adds
 * the JSON parse on top. The read_*_answer functions then copy through pick and read_list only the
 * listed keys of the expected JSON type, so unknown or mistyped fields are dropped. Path segments
 * from the console are percent-encoded by encoded before they reach the agent.
 */
#include "security/camera_agent_client.h"

#include "core/log_line.h"
#include "security/camera_url.h"
#include "security/media_folder.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>

namespace vellmoor::host_api {

namespace {

// Each exchange with the agent, in call, waits at most three seconds.
constexpr std::chrono::milliseconds kExchangeLimit { 3000 };

enum class Kind {
    Text,
    Flag,
    Number,
    Object,
    Any,
};

struct Field {
    const char* key;
    Kind kind;
};

// Any accepts every value a parse produced, for fields such as the calibration preset whose type
// varies.
bool fits(const nlohmann::json& v, Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return v.is_string();
    case Kind::Flag:
        return v.is_boolean();
    case Kind::Number:
        return v.is_number();
    case Kind::Object:
        return v.is_object();
    case Kind::Any:
        return !v.is_discarded();
    }
    return false;
}

// Copies each listed key only when its value has the expected kind. A source that is not an
// object, such as a discarded parse, gives an empty object.
nlohmann::json pick(const nlohmann::json& from, std::initializer_list<Field> fields)
{
    nlohmann::json out = nlohmann::json::object();
    if (!from.is_object())
        return out;
    for (const Field& f : fields)
        if (auto it = from.find(f.key); it != from.end() && fits(*it, f.kind))
            out[f.key] = *it;
    return out;
}

// The entries of a list, each read by `read`; one without all of its
// `required` fields (what addresses it) is left out.
nlohmann::json read_list(const nlohmann::json& answer, const char* key, nlohmann::json (*read)(const nlohmann::json&),
    std::initializer_list<const char*> required)
{
    nlohmann::json list = nlohmann::json::array();
    if (answer.is_object())
        if (auto it = answer.find(key); it != answer.end() && it->is_array())
            for (auto& item : *it) {
                if (!item.is_object())
                    continue;
                nlohmann::json entry = read(item);
                // Required fields are checked after read, so a field that is present but of the
                // wrong type counts as missing and drops the entry.
                if (std::ranges::all_of(required, [&](const char* field) { return entry.contains(field); }))
                    list.push_back(std::move(entry));
            }
    return list;
}

// Percent-encodes every byte except letters, digits and "-._~". So "a b/c" becomes "a%20b%2Fc",
// and a slash inside a segment cannot split the agent's path.
std::string encoded(const std::string& segment)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : segment) {
        bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The byte is unsigned, so a high byte such as 0xC3 splits into the hex digits C and
            // 3.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}

nlohmann::json read_health_answer(const nlohmann::json& a)
{
    nlohmann::json out = pick(a, { { "status", Kind::Text }, { "dot", Kind::Text }, { "stale_threshold_s", Kind::Number }, { "stt_backend", Kind::Text } });
    out["locations"] = read_list(
        a, "locations",
        [](const nlohmann::json& l) {
            return pick(l, { { "location", Kind::Text }, { "armed", Kind::Flag }, { "camera_present", Kind::Flag }, { "age_s", Kind::Number }, { "free_pct", Kind::Number } });
        },
        { "location" });
    return out;
}

nlohmann::json read_event_answer(const nlohmann::json& e)
{
    nlohmann::json out = pick(e, { { "id", Kind::Text }, { "location", Kind::Text }, { "ts_ms", Kind::Number }, { "kind", Kind::Text }, { "verdict", Kind::Text },
                                     { "face_verdict", Kind::Text }, { "face_similarity", Kind::Number }, { "has_image", Kind::Flag }, { "alerted", Kind::Flag },
                                     { "transcript", Kind::Text } });
    if (auto face = e.find("face"); face != e.end() && face->is_object())
        out["face"] = pick(*face, { { "present", Kind::Flag }, { "score", Kind::Number } });
    if (auto files = e.find("files"); files != e.end() && files->is_array()) {
        // Only names the media reads would serve.
        out["files"] = nlohmann::json::array();
        for (auto& f : *files)
            if (f.is_string() && !media_name_problem(f.get<std::string>()))
                out["files"].push_back(f);
    }
    return out;
}

nlohmann::json read_calibration_answer(const nlohmann::json& c)
{
    nlohmann::json out = pick(c, { { "present", Kind::Flag }, { "calibrating", Kind::Flag }, { "preset", Kind::Any }, { "armed", Kind::Flag }, { "audio_mode", Kind::Text } });
    if (auto ptz = c.find("ptz"); ptz != c.end() && ptz->is_object())
        out["ptz"] = pick(*ptz, { { "pan", Kind::Number }, { "tilt", Kind::Number }, { "zoom", Kind::Number }, { "focus", Kind::Number } });
    return out;
}

nlohmann::json read_camera_answer(const nlohmann::json& c)
{
    nlohmann::json out = pick(c, { { "id", Kind::Text }, { "name", Kind::Text }, { "type", Kind::Text }, { "state", Kind::Text }, { "ptz", Kind::Flag }, { "ip", Kind::Text } });
    if (auto url = c.find("url"); url != c.end() && url->is_string()) {
        // Only the URL that split_camera_url gives back is kept; when it refuses the agent's URL,
        // the entry has no url at all. A type other than "rtsp" is read as "onvif".
        auto split = split_camera_url(out.value("type", "") == "rtsp" ? "rtsp" : "onvif", url->get<std::string>());
        if (split)
            out["url"] = split->url;
    }
    return out;
}

nlohmann::json read_profile_answer(const nlohmann::json& p)
{
    return pick(p, { { "id", Kind::Text }, { "label", Kind::Text }, { "kind", Kind::Text }, { "url_template", Kind::Text }, { "ptz", Kind::Flag },
                       { "audio", Kind::Flag }, { "local_storage", Kind::Flag }, { "connection", Kind::Text }, { "notes", Kind::Text } });
}

CameraAgentClient::CameraAgentClient(std::string base_url, ControlServerTransport transport)
    : m_base(std::move(base_url))
    , m_transport(std::move(transport))
{
    // Trailing slashes are dropped so that base and a path starting with "/" join with a single
    // slash. A base ending in "/" plus "/health" therefore gives one "/health", not "//health".
    while (!m_base.empty() && m_base.back() == '/')
        m_base.pop_back();
}

ApiResult<ControlServerReply> CameraAgentClient::call(std::string method, const std::string& path, std::string body)
{
    ControlServerCall call;
    call.method = std::move(method);
    call.url = m_base + path;
    call.body = std::move(body);
    call.timeout = kExchangeLimit;
    auto reply = m_transport(call);
    // The body may carry a camera login; it is not kept past the call.
    wipe(call.body);
    // A transport failure means no answer at all and becomes 502 with the transport's reason.
    if (!reply)
        return api_error(502, "camera agent not reachable: " + reply.error());
    if (reply->status == 404)
        return api_error(404, "not found at the camera agent");
    // A 4xx status passes through as it is, so an agent's 409 stays 409, while 3xx, 5xx and
    // anything else become 502. At most 200 bytes of the agent's body go into the message.
    if (reply->status < 200 || reply->status >= 300) {
        std::string text = reply->body.substr(0, 200);
        return api_error(reply->status >= 400 && reply->status < 500 ? static_cast<int>(reply->status) : 502,
            "camera agent answered " + std::to_string(reply->status) + (text.empty() ? "" : ": " + text));
    }
    return std::move(*reply);
}

ApiResult<nlohmann::json> CameraAgentClient::get_json(const std::string& path)
{
    auto reply = call("GET", path);
    if (!reply)
        return std::unexpected(reply.error());
    // Parsing without exceptions yields a discarded value on bad input, which is checked next.
    auto j = nlohmann::json::parse(reply->body, nullptr, false);
    if (j.is_discarded())
        return api_error(502, "camera agent answered something that is not JSON");
    return j;
}

ApiResult<nlohmann::json> CameraAgentClient::health()
{
    auto j = get_json("/health");
    if (!j)
        return j;
    return read_health_answer(*j);
}

ApiResult<nlohmann::json> CameraAgentClient::events(int limit)
{
    auto j = get_json("/events?limit=" + std::to_string(limit));
    if (!j)
        return j;
    nlohmann::json list = read_list(*j, "events", read_event_answer, { "id", "location" });
    // Entries lacking id or location are dropped before counting. The list is then cut again to
    // limit in case the agent sent more than it was asked for.
    if (list.size() > static_cast<std::size_t>(limit))
        list.erase(list.begin() + limit, list.end());
    return nlohmann::json { { "events", list } };
}

ApiResult<nlohmann::json> CameraAgentClient::calibration()
{
    auto j = get_json("/calib");
    if (!j)
        return j;
    return read_calibration_answer(*j);
}

ApiResult<void> CameraAgentClient::calibrate(const CalibCommand& command)
{
    auto reply = call("POST", "/calib/" + calib_command_path(command));
    if (!reply)
        return std::unexpected(reply.error());
    return {};
}

ApiResult<nlohmann::json> CameraAgentClient::cameras()
{
    auto j = get_json("/cameras");
    if (!j)
        return j;
    return nlohmann::json { { "cameras", read_list(*j, "cameras", read_camera_answer, { "id" }) } };
}

ApiResult<nlohmann::json> CameraAgentClient::profiles()
{
    auto j = get_json("/profiles");
    if (!j)
        return j;
    return nlohmann::json { { "profiles", read_list(*j, "profiles", read_profile_answer, { "id", "kind" }) } };
}

ApiResult<nlohmann::json> CameraAgentClient::add_camera(const NewCamera& camera, const CameraLogin* login)
{
    nlohmann::json body = { { "type", camera.type }, { "name", camera.name } };
    if (!camera.url.empty())
        body["url"] = camera.url;
    if (!camera.profile_id.empty())
        body["profile_id"] = camera.profile_id;
    if (login) {
        body["username"] = login->username;
        // The password is revealed only into this body. The dumped text carries it to call, which
        // wipes it after sending, and the JSON copy is replaced with an empty string right after
        // dumping.
        body["password"] = std::string(login->password.reveal());
    }
    std::string text = body.dump();
    if (login)
        body["password"] = "";
    auto reply = call("POST", "/cameras/add", std::move(text));
    if (!reply)
        return std::unexpected(reply.error());
    auto j = nlohmann::json::parse(reply->body, nullptr, false);
    // The agent may answer with the camera wrapped under "camera" or bare. A body that is not JSON
    // parses as discarded, reads as empty, and ends in the 502 below for lack of an id.
    nlohmann::json added = read_camera_answer(j.is_object() && j.contains("camera") ? j["camera"] : j);
    if (!added.contains("id"))
        return api_error(502, "camera agent did not say which id the camera got");
    return added;
}

ApiResult<void> CameraAgentClient::remove_camera(const std::string& id)
{
    auto reply = call("DELETE", "/cameras/" + encoded(id));
    if (!reply)
        return std::unexpected(reply.error());
    return {};
}

ApiResult<MediaFile> CameraAgentClient::preview(const std::optional<std::string>& camera, long long tick)
{
    // A named camera is asked for by cam. The door camera's frame carries only the tick, which the
    // interface says defeats caches.
    auto reply = call("GET", camera ? "/preview.jpg?cam=" + encoded(*camera) : "/preview.jpg?t=" + std::to_string(tick));
    if (!reply)
        return std::unexpected(reply.error());
    return MediaFile { std::move(reply->body), "image/jpeg" };
}

ApiResult<MediaFile> CameraAgentClient::media(const std::string& location, const std::string& id, const std::string& file)
{
    // A file name without a known media type is answered 404 before the agent is asked.
    auto type = media_content_type(file);
    if (!type)
        return api_error(404, "no such media file");
    auto reply = call("GET", "/media/" + encoded(location) + "/" + encoded(id) + "/" + encoded(file));
    if (!reply)
        return std::unexpected(reply.error());
    return MediaFile { std::move(reply->body), *type };
}

}
