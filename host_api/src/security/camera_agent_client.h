#pragma once

#include "mesh/control_server_http.h"
#include "security/camera_agent.h"

#include <string>

namespace vellmoor::host_api {

// The camera agent of a real host, over HTTP on loopback or the mesh
// (`agent_url` in host-api.json's "security" section). Its paths mirror the
// console's under "/api/security"; each exchange has a short time limit,
// and its answers are read into the fields the console relies on, so an
// agent's extra fields (or a camera URL with a login in it) never pass
// through. An agent that is down or silent answers 502.
class CameraAgentClient final : public CameraAgent {
public:
    CameraAgentClient(std::string base_url, ControlServerTransport);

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

private:
    ApiResult<ControlServerReply> call(std::string method, const std::string& path, std::string body = {});
    ApiResult<nlohmann::json> get_json(const std::string& path);

    std::string m_base;
    ControlServerTransport m_transport;
};

// The agent's answers as the console reads them: only the known fields, each
// of its expected type.
nlohmann::json read_health_answer(const nlohmann::json&);
nlohmann::json read_event_answer(const nlohmann::json&);
nlohmann::json read_calibration_answer(const nlohmann::json&);
nlohmann::json read_camera_answer(const nlohmann::json&);
nlohmann::json read_profile_answer(const nlohmann::json&);

}
