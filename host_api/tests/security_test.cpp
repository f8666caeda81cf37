/*
 * Tests the security routes on a TestHost, going through its full request pipeline. The routes
 * checked are event media and previews, refusal of hostile media paths and links, byte ranges,
 * calibration commands, camera logins kept in the secret store, and aging of event and health data
 * as the host clock moves. Pure helpers are also tested on their own: the calibration command
 * table, camera URL splitting, and CameraAgentClient over a fake transport that records calls and
 * answers by URL. The SecurityRoutes fixture builds raw GET requests so that tests can set the
 * Range header.
 */
#include "security/byte_range.h"
#include "security/calib_command.h"
#include "security/camera_agent_client.h"
#include "security/camera_url.h"
#include "test_host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>

namespace vellmoor::host_api::testing {

namespace {

class SecurityRoutes : public ::testing::Test {
protected:
    // Builds a loopback request with a fixed Host and an optional Range value, then hands it to
    // the pipeline directly. This is the only way these tests send a Range header.
    Response get(const std::string& target, const std::string& range = {})
    {
        Request r;
        r.peer = "127.0.0.1";
        r.method = "GET";
        r.target = target;
        r.host = "127.0.0.1:8765";
        r.range = range;
        return host.pipeline->handle(r);
    }

    // Media files live under the fake camera agent's root, which is where the hostile-path test
    // plants its links.
    std::filesystem::path media() const { return host.camera_agent->media_root(); }

    TestHost host;
};

// A file outside the media folder that no media read may ever serve.
constexpr std::string_view kOutside = "OUTSIDE-THE-MEDIA-FOLDER";

}

TEST_F(SecurityRoutes, ServesAnEventsFramesAndAudioWithTheirTypes)
{
    // Every file of every event must serve with a content type that matches its extension, plus
    // nosniff and Accept-Ranges headers.
    auto events = host.get_json("/api/security/events?limit=120")["events"];
    ASSERT_GE(events.size(), 8u);
    for (auto& e : events)
        for (auto& f : e["files"]) {
            std::string target = "/api/security/media/" + e["location"].get<std::string>() + "/" + e["id"].get<std::string>() + "/" + f.get<std::string>();
            Response r = get(target);
            ASSERT_EQ(r.status, 200) << target << ": " << r.body;
            bool audio = f.get<std::string>().ends_with(".wav");
            EXPECT_EQ(r.content_type, audio ? "audio/wav" : "image/jpeg");
            // A wav body must start with RIFF. For a jpeg, the first three bytes are fixed and the
            // fourth is copied from the body, so any fourth byte passes.
            EXPECT_EQ(r.body.substr(0, 4), audio ? std::string("RIFF") : std::string("\xFF\xD8\xFF", 3) + r.body[3]);
            ASSERT_NE(r.header("X-Content-Type-Options"), nullptr);
            EXPECT_EQ(*r.header("X-Content-Type-Options"), "nosniff");
            EXPECT_EQ(*r.header("Accept-Ranges"), "bytes");
        }
    Response preview = get("/api/security/preview.jpg?t=3");
    EXPECT_EQ(preview.status, 200);
    EXPECT_EQ(preview.content_type, "image/jpeg");
    // The t parameter selects the tick, so two different ticks must give different frames. A known
    // camera id serves and an unknown one is a 404.
    EXPECT_NE(preview.body, get("/api/security/preview.jpg?t=4").body) << "a new frame each tick";
    EXPECT_EQ(get("/api/security/preview.jpg?cam=cam-2").status, 200);
    EXPECT_EQ(get("/api/security/preview.jpg?cam=nope").status, 404);
}

TEST_F(SecurityRoutes, RefusesEveryMediaNameThatIsNotAPlainNameAndNeverFollowsALink)
{
    // The files a hostile name would reach if it were taken as a path.
    TempDir outside;
    // Every planted file holds the kOutside marker, so a response that reached any of them would
    // be caught by the body check below.
    std::filesystem::create_directories(outside / "evt-1");
    std::ofstream(outside / "evt-1" / "frame.jpg") << kOutside;
    std::ofstream(outside / "frame.jpg") << kOutside;
    std::ofstream(host.dir / "security" / "frame.jpg") << kOutside;
    std::ofstream(host.dir / "security" / "preview" / "x.jpg") << kOutside;

    // Links planted in the media folder, at each level, and things that are
    // not regular files.
    auto evt = media() / "front-door" / "evt-1";
    ASSERT_TRUE(std::filesystem::exists(evt / "frame.jpg"));
    // Links are placed at the location level, at the event level and at the file level. They are
    // followed by a relative link that climbs three levels out of the event folder, a folder named
    // like a jpeg and a fifo named like a wav. None of these is a regular file that may be served.
    std::filesystem::create_directory_symlink(outside.path(), media() / "linked-location");
    std::filesystem::create_directory_symlink(outside / "evt-1", media() / "front-door" / "linked-event");
    std::filesystem::create_symlink(outside / "frame.jpg", evt / "linked.jpg");
    std::filesystem::create_symlink("../../../frame.jpg", evt / "relative.jpg");
    std::filesystem::create_directory(evt / "folder.jpg");
    ASSERT_EQ(::mkfifo((evt / "pipe.wav").c_str(), 0600), 0);

    const std::string base = "/api/security/media/";
    struct Case {
        const char* location;
        const char* id;
        const char* file;
    };
    // The cases cover dot segments, percent-encoded and double-encoded separators, backslashes,
    // NUL and newline bytes, hidden or tilde names, non-ASCII names, each planted link, things
    // that are not files, a missing file, a wrong extension and an empty name.
    const Case kHostile[] = {
        { "..", "..", "frame.jpg" },
        { "front-door", "..", "frame.jpg" },
        { "..", "evt-1", "frame.jpg" },
        { "front-door", "evt-1", ".." },
        { ".", "evt-1", "frame.jpg" },
        { "%2e%2e", "%2e%2e", "frame.jpg" },
        { "%2E%2E", "evt-1", "frame.jpg" },
        { "front-door", "evt-1", "..%2F..%2F..%2Fframe.jpg" },
        { "front-door", "evt-1", "..%2f..%2fpreview%2fx.jpg" },
        { "front-door%2Fevt-1", "evt-1", "frame.jpg" },
        { "front-door", "evt-1", "..%5C..%5Cframe.jpg" },
        { "front-door", "evt-1", "a\\b.jpg" },
        { "front-door", "evt-1", "frame.jpg%00.txt" },
        { "front-door", "evt-1%00", "frame.jpg" },
        { "front-door", "evt-1", "%252e%252e%252fframe.jpg" },
        { "front-door", "evt-1", "%2Fetc%2Fpasswd" },
        { "front-door", "evt-1", ".hidden.jpg" },
        { "front-door", "evt-1", "~frame.jpg" },
        { "front-door", "evt-1", "frame.jpg%0A" },
        { "front-door", "evt-1", "fr%C3%A4me.jpg" },
        { "linked-location", "evt-1", "frame.jpg" },
        { "front-door", "linked-event", "frame.jpg" },
        { "front-door", "evt-1", "linked.jpg" },
        { "front-door", "evt-1", "relative.jpg" },
        { "front-door", "evt-1", "folder.jpg" },
        { "front-door", "evt-1", "pipe.wav" },
        { "front-door", "evt-1", "missing.jpg" },
        { "front-door", "evt-1", "frame.txt" },
        { "front-door", "evt-1", "" },
    };
    for (const Case& c : kHostile) {
        std::string target = base + c.location + "/" + c.id + "/" + c.file;
        Response r = get(target);
        // Either refusal status is accepted, but the body must never contain the outside marker.
        EXPECT_TRUE(r.status == 400 || r.status == 404) << target << " -> " << r.status;
        EXPECT_EQ(r.body.find(kOutside), std::string::npos) << target;
    }
    // Neither a folder nor the media root is listed.
    for (std::string target : { base + "front-door/evt-1", base + "front-door", base, base + "front-door/evt-1/" })
        EXPECT_EQ(get(target).status, 404) << target;
    // The names of the preview reads are checked the same way.
    for (std::string target : { "/api/security/preview.jpg?cam=..", "/api/security/preview.jpg?cam=..%2F..%2Fx", "/api/security/preview.jpg?cam=a%5Cb" })
        EXPECT_EQ(get(target).status, 400) << target;
    // The real file must still serve after all the refusals, which shows they came from the name
    // checks and not from a broken route.
    EXPECT_EQ(get(base + "front-door/evt-1/frame.jpg").status, 200) << "the real file still serves";
}

TEST_F(SecurityRoutes, ServesByteRangesSoTheAudioCanSeek)
{
    const std::string target = "/api/security/media/front-door/evt-3/audio.wav";
    Response whole = get(target);
    ASSERT_EQ(whole.status, 200) << whole.body;
    const std::string& bytes = whole.body;
    const std::size_t size = bytes.size();
    const std::string total = "/" + std::to_string(size);
    struct Case {
        std::string range;
        int status;
        std::string content_range; // empty: none
        std::string body;
    };
    const Case kCases[] = {
        { "bytes=0-9", 206, "bytes 0-9" + total, bytes.substr(0, 10) },
        { "bytes=0-0", 206, "bytes 0-0" + total, bytes.substr(0, 1) },
        { "bytes=-16", 206, "bytes " + std::to_string(size - 16) + "-" + std::to_string(size - 1) + total, bytes.substr(size - 16) },
        { "bytes=-999999999", 206, "bytes 0-" + std::to_string(size - 1) + total, bytes },
        { "bytes=100-", 206, "bytes 100-" + std::to_string(size - 1) + total, bytes.substr(100) },
        { "bytes=44-999999999", 206, "bytes 44-" + std::to_string(size - 1) + total, bytes.substr(44) },
        { "bytes=" + std::to_string(size - 1) + "-", 206, "bytes " + std::to_string(size - 1) + "-" + std::to_string(size - 1) + total, bytes.substr(size - 1) },
        { "bytes=" + std::to_string(size) + "-", 416, "bytes */" + std::to_string(size), "" },
        { "bytes=" + std::to_string(size + 100) + "-" + std::to_string(size + 200), 416, "bytes */" + std::to_string(size), "" },
        { "bytes=-0", 416, "bytes */" + std::to_string(size), "" },
        // Not a range this server serves: the whole file, as HTTP allows.
        { "", 200, "", bytes },
        { "bytes=9-5", 200, "", bytes },
        { "bytes=0-1,4-5", 200, "", bytes },
        { "items=0-9", 200, "", bytes },
        { "bytes=a-b", 200, "", bytes },
        { "bytes=-", 200, "", bytes },
    };
    for (const Case& c : kCases) {
        Response r = get(target, c.range);
        EXPECT_EQ(r.status, c.status) << c.range;
        const std::string* content_range = r.header("Content-Range");
        EXPECT_EQ(content_range ? *content_range : "", c.content_range) << c.range;
        // The body of a 416 answer is not compared; only its status and Content-Range are.
        if (c.status != 416) {
            EXPECT_TRUE(r.body == c.body) << c.range << ": " << r.body.size() << " bytes";
        }
        EXPECT_EQ(*r.header("Accept-Ranges"), "bytes") << c.range;
    }
}

TEST(CalibCommands, OnlyTheFixedTableIsAccepted)
{
    struct Case {
        const char* command;
        const char* query;
        bool accepted;
    };
    // Only listed commands and their exact query keys are accepted, in any key order. Pan and tilt
    // deltas go up to ±18000 and zoom up to ±100. Deltas must be plain decimal integers, with no
    // plus sign, hex, blanks or fractions. Repeated or extra keys are refused, and so is any value
    // not in the table.
    const Case kCases[] = {
        { "start", "", true },
        { "stop", "", true },
        { "home", "", true },
        { "nudge", "axis=tilt&delta=18000", true },
        { "nudge", "axis=tilt&delta=-18000", true },
        { "nudge", "axis=pan&delta=-18000", true },
        { "nudge", "axis=zoom&delta=10", true },
        { "nudge", "axis=zoom&delta=-10", true },
        { "nudge", "axis=focus&delta=64", true },
        { "nudge", "delta=64&axis=focus", true },
        { "preset-save", "", true },
        { "preset-goto", "", true },
        { "privacy", "on=1", true },
        { "privacy", "on=0", true },
        { "arm", "on=1", true },
        { "arm", "on=0", true },
        { "config", "audio_mode=event-only", true },
        { "config", "audio_mode=vad-continuous", true },
        { "config", "audio_mode=full", true },
        { "reboot", "", false },
        { "START", "", false },
        { "start", "now=1", false },
        { "nudge", "", false },
        { "nudge", "axis=pan", false },
        { "nudge", "axis=roll&delta=1", false },
        { "nudge", "axis=pan&delta=18001", false },
        { "nudge", "axis=pan&delta=-18001", false },
        { "nudge", "axis=zoom&delta=101", false },
        { "nudge", "axis=pan&delta=1.5", false },
        { "nudge", "axis=pan&delta=+5", false },
        { "nudge", "axis=pan&delta=0x10", false },
        { "nudge", "axis=pan&delta=%205", false },
        { "nudge", "axis=pan&delta=-", false },
        { "nudge", "axis=pan&delta=99999999999", false },
        { "nudge", "axis=pan&delta=1&delta=2", false },
        { "nudge", "axis=pan&delta=1&speed=9", false },
        { "privacy", "on=yes", false },
        { "arm", "", false },
        { "arm", "on=1;reboot", false },
        { "config", "audio_mode=loud", false },
        { "config", "audio_mode=full&audio_mode=full", false },
    };
    for (const Case& c : kCases) {
        auto parsed = parse_calib_command(c.command, c.query);
        EXPECT_EQ(parsed.has_value(), c.accepted) << c.command << "?" << c.query;
        // calib_command_path is what the agent receives. Parsing it again and formatting the
        // result must give the same path, so each accepted command has one stable form.
        if (parsed) {
            // What the agent is sent reads back as the same command.
            std::string path = calib_command_path(*parsed);
            auto q = path.find('?');
            auto again = parse_calib_command(path.substr(0, q), q == std::string::npos ? "" : path.substr(q + 1));
            ASSERT_TRUE(again) << path;
            EXPECT_EQ(calib_command_path(*again), path);
        } else
            EXPECT_EQ(parsed.error().status, 400);
    }
}

TEST_F(SecurityRoutes, CalibrationCommandsMoveTheDoorCameraAndArmTheSystem)
{
    auto post = [&](const std::string& command) { return host.call("POST", "/api/security/calib/" + command); };
    // The fake agent holds pan at 17000 and tilt at -3000 at the ends of their travel, and zoom
    // goes from 100 to 110 with a nudge of 10.
    EXPECT_EQ(post("nudge?axis=pan&delta=18000").status, 200);
    EXPECT_EQ(post("nudge?axis=tilt&delta=-18000").status, 200);
    EXPECT_EQ(post("nudge?axis=zoom&delta=10").status, 200);
    auto calib = host.get_json("/api/security/calib");
    EXPECT_EQ(calib["ptz"]["pan"], 17000) << "held at the end of its travel";
    EXPECT_EQ(calib["ptz"]["tilt"], -3000);
    EXPECT_EQ(calib["ptz"]["zoom"], 110);
    // The saved preset holds pan 17000. home moves pan back to 0 and preset-goto returns it to
    // 17000.
    EXPECT_EQ(post("preset-save").status, 200);
    EXPECT_EQ(post("home").status, 200);
    EXPECT_EQ(host.get_json("/api/security/calib")["ptz"]["pan"], 0);
    EXPECT_EQ(post("preset-goto").status, 200);
    EXPECT_EQ(host.get_json("/api/security/calib")["ptz"]["pan"], 17000);

    EXPECT_EQ(post("start").status, 200);
    EXPECT_EQ(host.get_json("/api/security/calib")["calibrating"], true);
    EXPECT_EQ(host.get_json("/api/security/health")["status"], "calibrating");
    EXPECT_EQ(post("stop").status, 200);
    // Disarming shows in calib, in the overall health status and in each location's armed flag.
    EXPECT_EQ(post("arm?on=0").status, 200);
    EXPECT_EQ(host.get_json("/api/security/calib")["armed"], false);
    auto health = host.get_json("/api/security/health");
    EXPECT_EQ(health["status"], "disarmed");
    EXPECT_EQ(health["locations"][0]["armed"], false);
    EXPECT_EQ(post("config?audio_mode=full").status, 200);
    EXPECT_EQ(host.get_json("/api/security/calib")["audio_mode"], "full");

    // A frame from tick 1 is kept from before privacy is turned on, and the same tick afterwards
    // must give a different frame.
    Response dark = host.call("GET", "/api/security/preview.jpg?t=1");
    EXPECT_EQ(post("privacy?on=1").status, 200);
    EXPECT_NE(host.call("GET", "/api/security/preview.jpg?t=1").body, dark.body) << "privacy shows the dark frame";

    // The route uses the same command table, so an out-of-range delta or an unknown command is a
    // 400. A GET on a command is a 405.
    EXPECT_EQ(post("nudge?axis=pan&delta=99999").status, 400);
    EXPECT_EQ(post("reboot").status, 400);
    EXPECT_EQ(host.call("GET", "/api/security/calib/start").status, 405);
}

TEST_F(SecurityRoutes, KeepsACamerasLoginInTheSecretStoreAndListsItWithoutIt)
{
    const std::string password = "camera-canary-7f3e";
    auto add = [&](const nlohmann::json& body) { return host.call("POST", "/api/security/cameras/add", body.dump()); };
    // The name is trimmed of blanks. In the second camera the login is embedded in the URL and
    // must be taken out of it just like separate fields.
    Response added = add({ { "type", "rtsp" }, { "name", "  Porch  " }, { "url", "rtsp://192.168.1.77:554/stream1" }, { "username", "admin" }, { "password", password } });
    ASSERT_EQ(added.status, 200) << added.body;
    auto camera = nlohmann::json::parse(added.body);
    std::string id = camera["id"];
    EXPECT_EQ(camera["name"], "Porch");
    Response from_url = add({ { "type", "onvif" }, { "name", "Dome" }, { "url", "http://viewer:" + password + "@192.168.1.78:8000/onvif" } });
    ASSERT_EQ(from_url.status, 200) << from_url.body;
    std::string id2 = nlohmann::json::parse(from_url.body)["id"];

    // The camera list must not contain the password or either username, and the URL is listed
    // without its login.
    Response list = host.call("GET", "/api/security/cameras");
    EXPECT_EQ(list.body.find(password), std::string::npos) << list.body;
    EXPECT_EQ(list.body.find("admin"), std::string::npos) << list.body;
    EXPECT_EQ(list.body.find("viewer"), std::string::npos) << list.body;
    auto cameras = nlohmann::json::parse(list.body);
    EXPECT_EQ(cameras["agent"], "ok");
    bool listed = false;
    for (auto& c : cameras["cameras"])
        if (c["id"] == id2) {
            listed = true;
            EXPECT_EQ(c["url"], "http://192.168.1.78:8000/onvif");
            EXPECT_EQ(c["ip"], "192.168.1.78");
        }
    EXPECT_TRUE(listed);
    EXPECT_EQ(added.body.find(password), std::string::npos);
    // Neither the add answer nor the sandbox's saved camera list may hold the password.
    EXPECT_EQ(host.sandbox.get("security_cameras").dump().find(password), std::string::npos);

    // Each login is kept in the camera-login scope under the camera id, as JSON with username and
    // password, and it stays out of the credential scope.
    for (auto& [camera_id, user] : { std::pair { id, "admin" }, std::pair { id2, "viewer" } }) {
        auto login = host.secrets.read(camera_login_scope(), camera_id);
        ASSERT_TRUE(login) << camera_id;
        auto stored = nlohmann::json::parse(login->reveal());
        EXPECT_EQ(stored["username"], user);
        EXPECT_EQ(stored["password"], password);
    }
    EXPECT_TRUE(host.secrets.list(credential_scope()).empty()) << "not among the Settings page's credentials";

    // Deleting the camera also deletes its login; a second delete is a 404.
    EXPECT_EQ(host.call("DELETE", "/api/security/cameras/" + id).status, 204);
    EXPECT_FALSE(host.secrets.read(camera_login_scope(), id)) << "the login goes with the camera";
    EXPECT_EQ(host.get_json("/api/security/cameras")["cameras"].dump().find(id + "\""), std::string::npos);
    EXPECT_EQ(host.call("DELETE", "/api/security/cameras/" + id).status, 404);

    // These bodies are refused for reasons such as an unknown type, a blank or multi-line name, a
    // missing or malformed URL, a scheme that does not match the type, a newline in the password,
    // a path-like profile_id or a name that is not a string.
    const nlohmann::json kRefused[] = {
        { { "type", "usb" }, { "name", "x" } },
        { { "type", "rtsp" }, { "name", "  " }, { "url", "rtsp://h/s" } },
        { { "type", "rtsp" }, { "name", "x" } },
        { { "type", "rtsp" }, { "name", "x" }, { "url", "http://h/s" } },
        { { "type", "onvif" }, { "name", "x" }, { "url", "rtsp://h" } },
        { { "type", "rtsp" }, { "name", "x" }, { "url", "rtsp://h/s s" } },
        { { "type", "rtsp" }, { "name", "x" }, { "url", "rtsp://" } },
        { { "type", "rtsp" }, { "name", "x\ny" }, { "url", "rtsp://h/s" } },
        { { "type", "v4l2" }, { "name", "x" }, { "url", "rtsp://h/s" } },
        { { "type", "rtsp" }, { "name", "x" }, { "url", "rtsp://h/s" }, { "password", "a\nb" } },
        { { "type", "rtsp" }, { "name", "x" }, { "url", "rtsp://h/s" }, { "profile_id", "../x" } },
        { { "type", "rtsp" }, { "name", 5 }, { "url", "rtsp://h/s" } },
    };
    for (const auto& body : kRefused) {
        Response r = add(body);
        EXPECT_EQ(r.status, 400) << body.dump() << ": " << r.body;
    }
}

TEST_F(SecurityRoutes, NewEventsArriveWithTheirFilesAndTheLocationsAge)
{
    auto events = host.get_json("/api/security/events")["events"];
    // Moving the clock ahead 600 s must make five more events appear. The list stays newest first,
    // and the new event's files must serve.
    host.now += 600;
    auto later = host.get_json("/api/security/events")["events"];
    EXPECT_EQ(later.size(), events.size() + 5);
    EXPECT_GT(later[0]["ts_ms"].get<long long>(), events[0]["ts_ms"].get<long long>()) << "newest first";
    for (auto& f : later[0]["files"]) {
        std::string target = "/api/security/media/" + later[0]["location"].get<std::string>() + "/" + later[0]["id"].get<std::string>() + "/" + f.get<std::string>();
        EXPECT_EQ(host.call("GET", target).status, 200) << target;
    }
    EXPECT_EQ(host.get_json("/api/security/events?limit=3")["events"].size(), 3u);
    EXPECT_EQ(host.call("GET", "/api/security/events?limit=x").status, 400);

    // The garage reports every 420 s: past half the stale threshold for the
    // last 120 s of each beat.
    auto garage_age = [&] {
        auto health = host.get_json("/api/security/health");
        for (auto& l : health["locations"]) {
            EXPECT_FALSE(l.contains("report_every_s"));
            if (l["location"] == "garage")
                return std::pair { l["age_s"].get<long long>(), health["dot"].get<std::string>() };
        }
        return std::pair { -1LL, std::string() };
    };
    // The clock is set to an exact multiple of 420 plus 10, so the garage's last report is 10 s
    // old. At +340 the age is 350, past 300, so the dot is amber. At +100 more, a new beat began
    // at 420, so the age is 30 and the dot is green again.
    host.now = 420 * 5'000'000 + 10;
    EXPECT_EQ(garage_age(), std::pair(10LL, std::string("green")));
    host.now += 340;
    EXPECT_EQ(garage_age(), std::pair(350LL, std::string("amber")));
    host.now += 100;
    EXPECT_EQ(garage_age(), std::pair(30LL, std::string("green")));
    EXPECT_EQ(host.call("POST", "/api/security/calib/arm?on=0").status, 200);
    // Disarming turns the dot amber even while the report is fresh.
    EXPECT_EQ(garage_age().second, "amber") << "disarmed";
}

TEST(CameraUrls, LoginsAreTakenOutOfTheAddress)
{
    struct Case {
        const char* type;
        const char* url;
        const char* address;
        const char* user;
        const char* password;
    };
    // The login is split at the last '@' before the host, so "a@b@h" gives the user "a@b". The
    // password runs from the first ':' onward, so "u:p:q" gives "p:q". An '@' in the query is not
    // treated as part of a login.
    const Case kCases[] = {
        { "rtsp", "rtsp://h:554/s", "rtsp://h:554/s", "", "" },
        { "rtsp", "rtsp://u:p@h:554/s", "rtsp://h:554/s", "u", "p" },
        { "rtsp", "rtsps://u@h/s", "rtsps://h/s", "u", "" },
        { "onvif", "http://u:p:q@h", "http://h", "u", "p:q" },
        { "onvif", "https://a@b@h/x?y=z@w", "https://h/x?y=z@w", "a@b", "" },
    };
    for (const Case& c : kCases) {
        auto split = split_camera_url(c.type, c.url);
        ASSERT_TRUE(split) << c.url;
        EXPECT_EQ(split->url, c.address);
        EXPECT_EQ(split->username, c.user);
        EXPECT_EQ(split->password, c.password);
    }
    // Brackets around an IPv6 host are removed, and an address with a login but no host is
    // refused.
    EXPECT_EQ(url_host_part("rtsp://u:p@[fd00::5]:554/s"), "fd00::5");
    EXPECT_FALSE(split_camera_url("rtsp", "rtsp://u:p@/s"));
}

}

namespace vellmoor::host_api::testing {

TEST(CameraAgentClient, ReadsOnlyTheKnownFieldsAndSendsCommandsAsTheTableHasThem)
{
    std::vector<ControlServerCall> calls;
    std::map<std::string, std::string> answers {
        { "http://127.0.0.1:8790/cameras", R"({"cameras": [{"id": "c1", "name": "Porch", "type": "rtsp", "url": "rtsp://admin:pw@10.0.0.5/s", "token": "t0k", "ptz": "yes"}, "junk"]})" },
        { "http://127.0.0.1:8790/events?limit=120", R"({"events": [{"id": "e1", "location": "door", "ts_ms": 5, "files": ["frame.jpg", "../../etc/passwd", 7], "face": {"score": 0.5, "raw": [1]}, "debug": "x"}, {"location": "no id"}]})" },
        { "http://127.0.0.1:8790/cameras/add", R"({"camera": {"id": "c9", "name": "New", "type": "onvif"}})" },
    };
    // Calibration POSTs always answer {}. Any URL not in answers fails with "connection refused",
    // which is how the remove and health calls below are made to fail.
    auto transport = [&](const ControlServerCall& call) -> std::expected<ControlServerReply, std::string> {
        calls.push_back(call);
        auto it = answers.find(call.url);
        if (call.method == "POST" && call.url.find("/calib/") != std::string::npos)
            return ControlServerReply { 200, "{}" };
        if (it == answers.end())
            return std::unexpected(std::string("connection refused"));
        return ControlServerReply { 200, it->second };
    };
    // The base URL ends in a slash, and the recorded URLs show that paths are joined without
    // doubling it.
    CameraAgentClient client("http://127.0.0.1:8790/", transport);

    auto cameras = client.cameras();
    ASSERT_TRUE(cameras);
    // Only known camera fields are kept, the login is removed from the URL, and entries that are
    // not objects are dropped.
    EXPECT_EQ(*cameras, nlohmann::json::parse(R"({"cameras": [{"id": "c1", "name": "Porch", "type": "rtsp", "url": "rtsp://10.0.0.5/s"}]})"));
    auto events = client.events(120);
    ASSERT_TRUE(events);
    // File names that are not plain names, or are not strings, are dropped. Only score is kept
    // from face, unknown fields are dropped, and an event without an id is left out.
    EXPECT_EQ(*events, nlohmann::json::parse(R"({"events": [{"id": "e1", "location": "door", "ts_ms": 5, "files": ["frame.jpg"], "face": {"score": 0.5}}]})"));

    ASSERT_TRUE(client.calibrate(*parse_calib_command("nudge", "axis=pan&delta=-18000")));
    EXPECT_EQ(calls.back().method, "POST");
    EXPECT_EQ(calls.back().url, "http://127.0.0.1:8790/calib/nudge?axis=pan&delta=-18000");
    EXPECT_LE(calls.back().timeout, std::chrono::milliseconds(5000));

    CameraLogin login { "admin", Secret("pw-for-agent") };
    // Unlike the listings, the request to the agent carries the login's password in its body.
    auto added = client.add_camera({ "onvif", "New", "http://10.0.0.9", "" }, &login);
    ASSERT_TRUE(added);
    EXPECT_EQ((*added)["id"], "c9");
    EXPECT_NE(calls.back().body.find("\"password\":\"pw-for-agent\""), std::string::npos) << "the agent gets the login it opens the stream with";

    // The camera id is percent-encoded in the path, so "a/b" becomes "a%2Fb", and the transport's
    // error text is kept in the message.
    EXPECT_TRUE(client.remove_camera("a/b").error().message.find("refused") != std::string::npos);
    EXPECT_EQ(calls.back().url, "http://127.0.0.1:8790/cameras/a%2Fb");
    // When the transport fails, health reports 502.
    auto down = client.health();
    ASSERT_FALSE(down);
    EXPECT_EQ(down.error().status, 502);
}

}
