#pragma once

#include "security/camera_agent.h"
#include "security/media_folder.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vellmoor::host_api {

class SandboxStore;

// The demo's camera agent: the door camera, the cameras and the events kept
// in the sandbox store, moved on by the clock (new events arrive, the
// locations age), and the media files it draws and synthesises itself at
// start-up into `folder` ("media/<location>/<id>/<file>" and "preview/").
// Camera logins are not its business: the routes keep them in the secret
// store.
class SandboxCameraAgent final : public CameraAgent {
public:
    SandboxCameraAgent(SandboxStore&, std::filesystem::path folder, std::function<long long()> now);

    ApiResult<nlohmann::json> health() override;
    ApiResult<nlohmann::json> events(int limit) override;
    ApiResult<nlohmann::json> calibration() override;
    ApiResult<void> calibrate(const CalibCommand&) override;
    ApiResult<nlohmann::json> cameras() override;
    ApiResult<nlohmann::json> profiles() override;
    ApiResult<nlohmann::json> add_camera(const NewCamera&, const CameraLogin*) override;
    ApiResult<void> remove_camera(const std::string& id) override;
    ApiResult<MediaFile> preview(const std::optional<std::string>& camera, long long tick) override;
    ApiResult<MediaFile> media(const std::string& location, const std::string& id, const std::string& file) override;

    const std::filesystem::path& media_root() const { return m_media.root(); }

private:
    nlohmann::json current_events();
    void write_event_media(const nlohmann::json& event);

    SandboxStore& m_store;
    std::function<long long()> m_now;
    MediaFolder m_media;
    MediaFolder m_previews;
    std::mutex m_mutex; // guards the media folder's writes and m_ready
    std::vector<std::string> m_ready; // events whose files are written
    // Drawn once at start-up: frames by tone, and the two clips.
    std::vector<std::string> m_person_frames;
    std::vector<std::string> m_empty_frames;
    std::string m_chime;
    std::string m_speech;
};

}
