#include "routes/routes.h"

#include "core/json_body.h"
#include "core/log_line.h"
#include "core/text_rules.h"
#include "secrets/secret_store.h"
#include "security/byte_range.h"
#include "security/calib_command.h"
#include "security/camera_agent.h"
#include "security/camera_url.h"
#include "security/media_folder.h"

#include <charconv>

namespace vellmoor::host_api {

namespace {

constexpr int kEventsDefault = 120;
constexpr int kEventsMax = 500;

std::string trimmed(std::string s)
{
    auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<long long> whole_number(const std::string& s)
{
    long long value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc {} || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

// The login as the secret store keeps it: one value holding both parts.
Secret login_secret(const CameraLogin& login)
{
    std::string text = nlohmann::json { { "username", login.username }, { "password", login.password.reveal() } }.dump();
    Secret secret(text);
    wipe(text);
    return secret;
}

// What the add form sent, checked; the login comes from its own fields or
// out of the URL, and never stays in the URL.
struct AddRequest {
    NewCamera camera;
    std::optional<CameraLogin> login;
};

std::expected<AddRequest, Response> read_add_request(const Request& request)
{
    auto body = json_object_body(request);
    if (!body)
        return std::unexpected(body.error());
    AddRequest out;
    std::optional<std::string> fields[5];
    const char* keys[5] = { "type", "name", "url", "username", "password" };
    for (int i = 0; i < 5; ++i) {
        auto f = string_field(*body, keys[i]);
        if (!f)
            return std::unexpected(f.error());
        fields[i] = std::move(*f);
    }
    auto profile = string_field(*body, "profile_id");
    if (!profile)
        return std::unexpected(profile.error());
    if ((*body).contains("password") && (*body)["password"].is_string())
        wipe((*body)["password"].get_ref<std::string&>());

    std::string type = fields[0].value_or("");
    if (type != "v4l2" && type != "rtsp" && type != "onvif")
        return std::unexpected(error_response(400, "type must be v4l2, rtsp or onvif"));
    std::string name = trimmed(fields[1].value_or(""));
    if (name.empty())
        return std::unexpected(error_response(400, "name is required"));
    if (name.size() > 64)
        return std::unexpected(error_response(400, "name must be at most 64 characters"));
    if (auto problem = text_problem(name, LineBreaks::Refused))
        return std::unexpected(error_response(400, "name " + *problem));
    out.camera.type = type;
    out.camera.name = name;

    std::string username = fields[3].value_or("");
    std::string password = fields[4].value_or("");
    if (type != "v4l2") {
        auto url = split_camera_url(type, trimmed(fields[2].value_or("")));
        if (!url) {
            wipe(password);
            return std::unexpected(to_response(url.error()));
        }
        out.camera.url = url->url;
        if (username.empty())
            username = url->username;
        if (password.empty())
            password = url->password;
        wipe(url->password);
    } else if (fields[2] && !trimmed(*fields[2]).empty()) {
        wipe(password);
        return std::unexpected(error_response(400, "a v4l2 camera takes no url"));
    }
    if (username.size() > 128 || text_problem(username, LineBreaks::Refused)) {
        wipe(password);
        return std::unexpected(error_response(400, "username must be at most 128 characters of plain text"));
    }
    if (password.size() > 256 || text_problem(password, LineBreaks::Refused)) {
        wipe(password);
        return std::unexpected(error_response(400, "password must be at most 256 characters of plain text"));
    }
    if (!username.empty() || !password.empty())
        out.login = CameraLogin { username, Secret(password) };
    wipe(password);

    if (*profile && !(*profile)->empty()) {
        if (media_name_problem(**profile))
            return std::unexpected(error_response(400, "profile_id is not a profile"));
        out.camera.profile_id = **profile;
    }
    return out;
}

}

SecretScope camera_login_scope()
{
    return { "camera-login", "vellmoor-camera-login" };
}

void register_security_routes(Router& r, Services& s)
{
    if (!s.camera_agent)
        return;
    CameraAgent& agent = *s.camera_agent;

    r.add("GET", "/api/security/health", "Security appliance health: status, locations and their ages", [&agent](const RouteContext&) {
        return reply(agent.health());
    });

    r.add("GET", "/api/security/events", "Captured events, newest first (limit, default 120)", [&agent](const RouteContext& c) {
        int limit = kEventsDefault;
        if (std::string text = c.query("limit"); !text.empty()) {
            auto n = whole_number(text);
            if (!n || *n < 1)
                return error_response(400, "limit must be a whole number from 1");
            limit = static_cast<int>(std::min<long long>(*n, kEventsMax));
        }
        return reply(agent.events(limit));
    });

    r.add("GET", "/api/security/calib", "The door camera: present, calibrating, position, preset, armed, audio mode", [&agent](const RouteContext&) {
        return reply(agent.calibration());
    });

    r.add("POST", "/api/security/calib/{command}", "A calibration command: start, stop, home, nudge, preset-save, preset-goto, privacy, arm, config",
        [&agent](const RouteContext& c) {
            auto command = parse_calib_command(c.param("command"), c.request.query());
            if (!command)
                return to_response(command.error());
            if (auto done = agent.calibrate(*command); !done)
                return to_response(done.error());
            return json_response(200, { { "ok", true } });
        });

    r.add("GET", "/api/security/cameras", "The cameras (URLs without their logins), and whether the agent answers", [&agent](const RouteContext&) {
        auto list = agent.cameras();
        if (!list)
            return json_response(200, { { "cameras", nlohmann::json::array() }, { "agent", "unavailable" }, { "error", list.error().message } });
        nlohmann::json answer = *list;
        answer["agent"] = "ok";
        return json_response(200, answer);
    });

    r.add("GET", "/api/security/profiles", "Camera profiles that pre-fill the add form", [&agent](const RouteContext&) {
        return reply(agent.profiles());
    });

    SecretStore* secrets = s.secrets;
    r.add("POST", "/api/security/cameras/add", "Attach a camera: {type, name, url, username, password, profile_id}", [&agent, secrets](const RouteContext& c) {
        auto request = read_add_request(c.request);
        if (!request)
            return request.error();
        if (request->login && !secrets)
            return error_response(503, "no secret store to keep the camera's login in");
        auto added = agent.add_camera(request->camera, request->login ? &*request->login : nullptr);
        if (!added)
            return to_response(added.error());
        std::string id = added->value("id", "");
        if (request->login) {
            auto problem = secret_name_problem(id);
            auto stored = problem ? ApiResult<AddOutcome>(api_error(502, "the camera's id cannot name a secret")) : secrets->add(camera_login_scope(), id, login_secret(*request->login), "");
            if (!stored) {
                // Without its login kept the camera would not come back
                // after a restart; it is taken away again.
                (void)agent.remove_camera(id);
                return to_response(stored.error());
            }
        }
        log_line("camera ", id, " added (", request->camera.type, request->login ? ", login in the secret store)" : ")");
        return json_response(200, *added);
    });

    r.add("DELETE", "/api/security/cameras/{id}", "Remove a camera and its stored login", [&agent, secrets](const RouteContext& c) {
        const std::string& id = c.param("id");
        if (auto removed = agent.remove_camera(id); !removed)
            return to_response(removed.error());
        if (secrets && !secret_name_problem(id))
            (void)secrets->remove(camera_login_scope(), id);
        log_line("camera ", id, " removed");
        return no_content();
    });

    r.add("GET", "/api/security/preview.jpg", "The door camera's live frame (t: a counter), or one camera's preview (cam: its id)", [&agent](const RouteContext& c) {
        std::optional<std::string> camera;
        if (std::string cam = c.query("cam"); !cam.empty()) {
            if (media_name_problem(cam))
                return error_response(400, "cam is not a camera id");
            camera = cam;
        }
        long long tick = whole_number(c.query("t")).value_or(0);
        auto frame = agent.preview(camera, tick);
        if (!frame)
            return to_response(frame.error());
        return media_response(std::move(*frame), c.request.range);
    });

    r.add("GET", "/api/security/media/{location}/{id}/{file}", "An event's stored frame or audio clip (byte ranges served)", [&agent](const RouteContext& c) {
        for (const char* part : { "location", "id", "file" })
            if (auto problem = media_name_problem(c.param(part)))
                return error_response(400, std::string(part) + " " + *problem);
        auto file = agent.media(c.param("location"), c.param("id"), c.param("file"));
        if (!file)
            return to_response(file.error());
        return media_response(std::move(*file), c.request.range);
    });
}

}
