#pragma once

#include "core/api_error.h"

#include <string>
#include <string_view>

namespace vellmoor::host_api {

// A camera URL taken apart: the address without user information, and the
// user name and password it carried (empty when it held none). The address
// is what gets stored and answered; the login goes to the secret store.
struct CameraUrl {
    std::string url;
    std::string username;
    std::string password;
};

// Checks a camera's URL for its type ("rtsp": rtsp:// or rtsps://, "onvif":
// http:// or https://) and moves any "user:password@" out of it. 400 with
// the reason for anything else.
ApiResult<CameraUrl> split_camera_url(std::string_view type, std::string_view url);

// The host part of a URL without user information ("192.168.1.50" of
// "rtsp://192.168.1.50:554/stream1"), or empty.
std::string url_host_part(std::string_view url);

}
