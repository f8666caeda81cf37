#pragma once

#include "core/api_error.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vellmoor::host_api {

enum class ShareRole {
    Provider, // an Android phone that offers its connection
    Scanner, // an iPhone that asks to use one
};

// A phone's request to share a Wi-Fi connection through the fleet's
// router, as the mobile page sends it.
struct ShareRequest {
    std::string device_name;
    std::string ssid;
    std::string source_host;
    std::string target_host;
    std::string mesh_node;
    ShareRole role = ShareRole::Provider;
    std::optional<std::string> provider_device; // the scanner's provider
    std::string connection_state;
    std::string signal_label;
    std::optional<std::string> note;
};

// Reads and checks a request body: every field the page sends, with the
// values and lengths the page can send, and nothing that could not be shown
// on one line. The 400's text names the first field that is wrong.
ApiResult<ShareRequest> read_share_request(const nlohmann::json& body);

std::string role_name(ShareRole);
nlohmann::json share_request_json(const ShareRequest&);

}
