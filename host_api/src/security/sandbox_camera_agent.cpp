/*
 * Simulates a camera back end on top of the sandbox store. Health, events, calibration, cameras
 * and profiles are JSON values under "security…" keys, moved on by the injected clock. The
 * constructor draws preview frames to disk and keeps in memory the frames and clips that event
 * media is made from. current_events writes each new event's files under media/<location>/<id>/
 * and deletes those of events that left the list, tracking written events in m_ready under
 * m_mutex.
 */
#include "security/sandbox_camera_agent.h"

#include "app/file_util.h"
#include "core/log_line.h"
#include "sandbox/sandbox_store.h"
#include "security/camera_url.h"
#include "security/sandbox_media.h"
#include "security/security_sandbox_time.h"

#include <algorithm>
#include <array>
#include <set>

namespace vellmoor::host_api {

namespace {

constexpr int kDoorFrames = 8;

std::string text(const nlohmann::json& j, const char* key)
{
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A "verdict" field wins; without it "face_verdict" is used, and any value starting with "owner"
// (say "owner-2") counts as owner. "intruder" and "unknown-visitor" give Alert, "staff-likely"
// gives Warn, and anything else, empty included, gives Neutral.
FrameTone tone_of(const nlohmann::json& event)
{
    std::string verdict = text(event, "verdict");
    if (verdict.empty()) {
        std::string face = text(event, "face_verdict");
        verdict = face.starts_with("owner") ? "owner" : face;
    }
    if (verdict == "owner")
        return FrameTone::Owner;
    if (verdict == "intruder" || verdict == "unknown-visitor")
        return FrameTone::Alert;
    if (verdict == "staff-likely")
        return FrameTone::Warn;
    return FrameTone::Neutral;
}

int tone_index(FrameTone tone)
{
    return static_cast<int>(tone);
}

// Non-object entries are skipped; a missing field leaves its side empty, so an event with neither
// field gives the key "/".
std::set<std::string> event_keys(const nlohmann::json& events)
{
    std::set<std::string> keys;
    if (events.is_array())
        for (auto& e : events)
            if (e.is_object())
                keys.insert(text(e, "location") + "/" + text(e, "id"));
    return keys;
}

void write_or_log(const std::filesystem::path& file, std::string_view bytes)
{
    if (auto written = write_file_atomically(file, bytes); !written)
        log_line("security sandbox: cannot write ", file.string(), ": ", written.error());
}

}

SandboxCameraAgent::SandboxCameraAgent(SandboxStore& store, std::filesystem::path folder, std::function<long long()> now)
    : m_store(store)
    , m_now(std::move(now))
    , m_media(folder / "media")
    , m_previews(folder / "preview")
{
    // Errors are collected in ec and dropped; each folder is limited to its owner's access.
    std::error_code ec;
    for (auto& dir : { folder, m_media.root(), m_previews.root() }) {
        std::filesystem::create_directories(dir, ec);
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    }
    // Writes door-0.jpg to door-7.jpg, one per light position, for preview to cycle through by
    // tick.
    for (int i = 0; i < kDoorFrames; ++i)
        write_or_log(m_previews.root() / ("door-" + std::to_string(i) + ".jpg"), draw_frame_jpeg(FrameScene::Door, FrameTone::Neutral, i));
    write_or_log(m_previews.root() / "privacy.jpg", draw_frame_jpeg(FrameScene::Privacy, FrameTone::Neutral, 0));
    // Variants 0, 3 and 6 shift the yard's house by 0, 30 and 60 pixels, giving three distinct
    // yard frames.
    for (int i = 0; i < 3; ++i)
        write_or_log(m_previews.root() / ("yard-" + std::to_string(i) + ".jpg"), draw_frame_jpeg(FrameScene::Yard, FrameTone::Neutral, i * 3));
    // For each tone this pushes two person frames (variants 1 and 4, with the figure at x 210 and
    // 300) and one empty frame. Tone t's person frames therefore sit at 2t and 2t+1 and its empty
    // frame at t, which write_event_media relies on. FrameTone's values must follow this order:
    // Neutral, Owner, Alert, Warn.
    for (auto tone : { FrameTone::Neutral, FrameTone::Owner, FrameTone::Alert, FrameTone::Warn }) {
        m_person_frames.push_back(draw_frame_jpeg(FrameScene::Person, tone, 1));
        m_person_frames.push_back(draw_frame_jpeg(FrameScene::Person, tone, 4));
        m_empty_frames.push_back(draw_frame_jpeg(FrameScene::Empty, tone, 2));
    }
    m_chime = synthesise_wav(ClipKind::Chime, 2.0);
    m_speech = synthesise_wav(ClipKind::Speech, 3.0);
    (void)current_events();
}

void SandboxCameraAgent::write_event_media(const nlohmann::json& event)
{
    std::string location = text(event, "location");
    std::string id = text(event, "id");
    // Location and id become folder names, so they must pass the same check that MediaFolder::read
    // applies, or the event gets no files.
    if (media_name_problem(location) || media_name_problem(id) || !event["files"].is_array())
        return;
    auto dir = m_media.root() / location / id;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    FrameTone tone = tone_of(event);
    // A missing field reads as empty, which is not "no-person", so an event with neither verdict
    // field still gets person frames.
    bool person = text(event, "verdict") != "no-person" && text(event, "face_verdict") != "no-person";
    int variant = 0;
    for (auto& f : event["files"]) {
        if (!f.is_string() || media_name_problem(f.get<std::string>()))
            continue;
        std::string file = f.get<std::string>();
        // Files already on disk, for example from an earlier run, are kept as they are.
        if (std::filesystem::exists(dir / file, ec))
            continue;
        // Clips get the speech clip when the event has a transcript and the chime otherwise.
        // Images alternate the tone's two person frames in file order, or all take its single
        // empty frame.
        if (file.ends_with(".wav"))
            write_or_log(dir / file, event.contains("transcript") ? m_speech : m_chime);
        else if (person)
            write_or_log(dir / file, m_person_frames[static_cast<std::size_t>(tone_index(tone) * 2 + (variant++ % 2))]);
        else
            write_or_log(dir / file, m_empty_frames[static_cast<std::size_t>(tone_index(tone))]);
    }
}

nlohmann::json SandboxCameraAgent::current_events()
{
    const long long now = m_now();
    nlohmann::json before = m_store.get("security_events");
    nlohmann::json state = before;
    // Advancing a copy first means the store is written only when advance_security_events reports
    // a change.
    if (advance_security_events(state, now)) {
        // Moved on again inside the store's lock: a read that got there
        // first has already saved the same step.
        auto saved = m_store.update("security_events", [&](nlohmann::json& v) {
            advance_security_events(v, now);
            state = v;
        });
        if (!saved)
            log_line("security sandbox: events not saved: ", saved.error().message);
    }
    // Anything other than an object holding an "events" array reads as no events, which also
    // deletes the files of every earlier event below.
    nlohmann::json events = state.is_object() && state["events"].is_array() ? state["events"] : nlohmann::json::array();

    // The store is read outside this lock; only the folder and m_ready are serialised, so two
    // callers cannot write or delete the same event's files at once.
    std::lock_guard lock(m_mutex);
    // Files of events that have dropped off the list go with them.
    auto kept = event_keys(events);
    for (auto& key : event_keys(before.is_object() ? before["events"] : nlohmann::json()))
        if (!kept.contains(key)) {
            auto slash = key.find('/');
            // The key is split at the first "/". A location holding "/" fails media_name_problem,
            // so such a split is never acted on.
            std::string location = key.substr(0, slash), id = key.substr(slash + 1);
            if (!media_name_problem(location) && !media_name_problem(id)) {
                std::error_code ec;
                std::filesystem::remove_all(m_media.root() / location / id, ec);
            }
            // The key leaves m_ready even when its names were refused, so the list does not grow
            // with departed events.
            std::erase(m_ready, key);
        }
    for (auto& e : events) {
        if (!e.is_object())
            continue;
        std::string key = text(e, "location") + "/" + text(e, "id");
        // m_ready, not the disk, decides whether an event is new. After a restart it is empty, and
        // write_event_media skips files that already exist.
        if (std::ranges::find(m_ready, key) != m_ready.end())
            continue;
        write_event_media(e);
        m_ready.push_back(key);
    }
    return events;
}

ApiResult<nlohmann::json> SandboxCameraAgent::health()
{
    nlohmann::json health = m_store.get("security");
    if (!health.is_object())
        return api_error(503, "security has no data");
    nlohmann::json calib = m_store.get("security_calib");
    // The camera counts as armed unless security_calib explicitly holds "armed": false; no
    // calibration data at all counts as armed.
    bool armed = !(calib.is_object() && calib.value("armed", true) == false);
    advance_security_health(health, m_now(), armed);
    if (calib.is_object() && calib.value("calibrating", false) == true)
        health["status"] = "calibrating";
    for (auto& loc : health["locations"])
        if (loc.is_object()) {
            loc.erase("report_every_s");
        }
    return health;
}

ApiResult<nlohmann::json> SandboxCameraAgent::events(int limit)
{
    nlohmann::json events = current_events();
    // A limit of 5 on 12 events keeps the first five in list order; a negative limit converts to a
    // huge size and cuts nothing.
    if (events.size() > static_cast<std::size_t>(limit))
        events.erase(events.begin() + limit, events.end());
    return nlohmann::json { { "events", events } };
}

ApiResult<nlohmann::json> SandboxCameraAgent::calibration()
{
    nlohmann::json calib = m_store.get("security_calib");
    if (!calib.is_object())
        return api_error(503, "the door camera has no data");
    // The privacy flag is withheld from this answer; preview still reads it from the store.
    calib.erase("privacy");
    return calib;
}

ApiResult<void> SandboxCameraAgent::calibrate(const CalibCommand& command)
{
    auto edit = [&](nlohmann::json& c) {
        if (!c.is_object())
            c = nlohmann::json::object();
        // A missing or malformed ptz is reset to home, with zoom 100 and focus 512, before any
        // action reads it.
        if (!c["ptz"].is_object())
            c["ptz"] = { { "pan", 0 }, { "tilt", 0 }, { "zoom", 100 }, { "focus", 512 } };
        auto& ptz = c["ptz"];
        switch (command.action) {
        case CalibAction::Start:
            c["calibrating"] = true;
            break;
        case CalibAction::Stop:
            c["calibrating"] = false;
            break;
        case CalibAction::Home:
            ptz["pan"] = 0;
            ptz["tilt"] = 0;
            break;
        case CalibAction::Nudge: {
            // The camera's travel: pan ±170°, tilt -30° to +90° (hundredths),
            // zoom 100 to 400, focus 0 to 1023.
            struct Travel {
                const char* key;
                long long low, high;
            };
            static constexpr std::array<Travel, 4> kTravel { { { "pan", -17000, 17000 }, { "tilt", -3000, 9000 }, { "zoom", 100, 400 }, { "focus", 0, 1023 } } };
            // command.axis indexes kTravel, so its values must run pan, tilt, zoom, focus. A
            // non-integer current value counts as 0: pan 16950 nudged by +100 becomes 17000, and a
            // missing zoom nudged by +10 becomes 100.
            const Travel& t = kTravel[static_cast<std::size_t>(command.axis)];
            long long value = ptz[t.key].is_number_integer() ? ptz[t.key].get<long long>() : 0;
            ptz[t.key] = std::clamp(value + command.delta, t.low, t.high);
            break;
        }
        case CalibAction::PresetSave:
            c["preset"] = ptz;
            break;
        case CalibAction::PresetGoto:
            if (c["preset"].is_object())
                ptz = c["preset"];
            break;
        case CalibAction::Privacy:
            c["privacy"] = command.on;
            break;
        case CalibAction::Arm:
            c["armed"] = command.on;
            break;
        case CalibAction::Config:
            c["audio_mode"] = command.audio_mode;
            break;
        }
    };
    auto saved = m_store.update("security_calib", edit);
    if (!saved)
        return std::unexpected(saved.error());
    return {};
}

ApiResult<nlohmann::json> SandboxCameraAgent::cameras()
{
    nlohmann::json state = m_store.get("security_cameras");
    nlohmann::json list = state.is_object() && state["cameras"].is_array() ? state["cameras"] : nlohmann::json::array();
    // profile_id stays in the store but is never answered; add_camera strips it from its answer
    // the same way.
    for (auto& cam : list)
        if (cam.is_object())
            cam.erase("profile_id");
    return nlohmann::json { { "cameras", list } };
}

ApiResult<nlohmann::json> SandboxCameraAgent::profiles()
{
    nlohmann::json list = m_store.get("security_profiles");
    return nlohmann::json { { "profiles", list.is_array() ? list : nlohmann::json::array() } };
}

ApiResult<nlohmann::json> SandboxCameraAgent::add_camera(const NewCamera& camera, const CameraLogin*)
{
    nlohmann::json added;
    auto saved = m_store.update("security_cameras", [&](nlohmann::json& state) {
        if (!state.is_object())
            state = nlohmann::json::object();
        if (!state["cameras"].is_array())
            state["cameras"] = nlohmann::json::array();
        // The counter lives in the store and starts at 2, so the first added camera is "cam-2" and
        // ids are not reused after a removal.
        long long next = state.value("next_id", 2LL);
        state["next_id"] = next + 1;
        added = {
            { "id", "cam-" + std::to_string(next) },
            { "name", camera.name },
            { "type", camera.type },
            { "state", "running" },
            { "ptz", false },
        };
        if (!camera.url.empty()) {
            added["url"] = camera.url;
            if (auto host = url_host_part(camera.url); !host.empty())
                added["ip"] = host;
        }
        if (!camera.profile_id.empty()) {
            added["profile_id"] = camera.profile_id;
            // ptz comes from the matching profile, the last one if several share an id, and stays
            // false for an unknown profile.
            for (auto& p : m_store.get("security_profiles"))
                if (p.is_object() && text(p, "id") == camera.profile_id)
                    added["ptz"] = p.value("ptz", false);
        }
        state["cameras"].push_back(added);
    });
    if (!saved)
        return std::unexpected(saved.error());
    added.erase("profile_id");
    return added;
}

ApiResult<void> SandboxCameraAgent::remove_camera(const std::string& id)
{
    bool found = false;
    auto saved = m_store.update("security_cameras", [&](nlohmann::json& state) {
        if (!state.is_object() || !state["cameras"].is_array())
            return;
        auto& list = state["cameras"];
        auto before = list.size();
        // Every entry with this id is removed, and found reports whether any was.
        list.erase(std::remove_if(list.begin(), list.end(), [&](const nlohmann::json& c) { return c.is_object() && text(c, "id") == id; }), list.end());
        found = list.size() != before;
    });
    if (!saved)
        return std::unexpected(saved.error());
    if (!found)
        return api_error(404, "no camera " + id);
    return {};
}

ApiResult<MediaFile> SandboxCameraAgent::preview(const std::optional<std::string>& camera, long long tick)
{
    nlohmann::json calib = m_store.get("security_calib");
    if (!camera) {
        if (!calib.is_object() || calib.value("present", false) != true)
            return api_error(404, "the door camera is not detected");
        // Negative ticks wrap too: tick -3 gives ((-3 % 8) + 8) % 8 = 5, which is door-5.jpg. In
        // privacy mode privacy.jpg is shown whatever the tick.
        std::string name = calib.value("privacy", false) == true ? "privacy.jpg" : "door-" + std::to_string(((tick % kDoorFrames) + kDoorFrames) % kDoorFrames) + ".jpg";
        std::array<std::string_view, 1> names { name };
        return m_previews.read(names);
    }
    nlohmann::json list = m_store.get("security_cameras");
    int index = 0;
    if (list.is_object() && list["cameras"].is_array())
        for (auto& cam : list["cameras"]) {
            if (cam.is_object() && text(cam, "id") == *camera) {
                // index counts every entry before the match, objects or not. A v4l2 camera first
                // in the list shows the door; any other camera shows yard frame index % 3, so the
                // fourth entry gets yard-0.jpg.
                std::string name = text(cam, "type") == "v4l2" && index == 0 ? "door-0.jpg" : "yard-" + std::to_string(index % 3) + ".jpg";
                std::array<std::string_view, 1> names { name };
                return m_previews.read(names);
            }
            ++index;
        }
    return api_error(404, "no camera " + *camera);
}

ApiResult<MediaFile> SandboxCameraAgent::media(const std::string& location, const std::string& id, const std::string& file)
{
    // MediaFolder::read checks all three parts and serves only a regular file reached without
    // links under media/.
    std::array<std::string_view, 3> names { location, id, file };
    return m_media.read(names);
}

}
