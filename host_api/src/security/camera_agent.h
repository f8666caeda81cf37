#pragma once

#include "core/api_error.h"
#include "secrets/secret.h"
#include "security/calib_command.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vellmoor::host_api {

// A camera the operator attaches; `url` holds no user information (see
// split_camera_url) and is empty for a local "v4l2" device.
struct NewCamera {
    std::string type;
    std::string name;
    std::string url;
    std::string profile_id; // empty when none was chosen
};

// The login a network camera wants. The agent needs it to open the stream;
// the host keeps it in the secret store, never in the state folder.
struct CameraLogin {
    std::string username;
    Secret password;
};

// A stored image or clip and its type, as the media reads answer it.
struct MediaFile {
    std::string bytes;
    std::string content_type;
};

// The camera agent behind the Security page: the door camera, the further
// cameras and the captured events. Answers carry the fields the console
// reads; a provider that cannot be reached answers 502. Every call is safe
// from any thread.
class CameraAgent {
public:
    virtual ~CameraAgent() = default;

    virtual ApiResult<nlohmann::json> health() = 0;
    // {"events": [...]}, newest first, at most `limit`.
    virtual ApiResult<nlohmann::json> events(int limit) = 0;
    // The door camera's calibration record.
    virtual ApiResult<nlohmann::json> calibration() = 0;
    virtual ApiResult<void> calibrate(const CalibCommand&) = 0;
    // {"cameras": [...]}; URLs without user information.
    virtual ApiResult<nlohmann::json> cameras() = 0;
    virtual ApiResult<nlohmann::json> profiles() = 0;
    // The camera as the list shows it (with its new `id`).
    virtual ApiResult<nlohmann::json> add_camera(const NewCamera&, const CameraLogin*) = 0;
    virtual ApiResult<void> remove_camera(const std::string& id) = 0;
    // The door camera's live frame (no `camera`), or one camera's preview.
    // `tick` is the console's counter; it only defeats caches.
    virtual ApiResult<MediaFile> preview(const std::optional<std::string>& camera, long long tick) = 0;
    // One stored file of an event; the three names are checked already
    // (media_name_problem).
    virtual ApiResult<MediaFile> media(const std::string& location, const std::string& id, const std::string& file) = 0;
};

}
