#pragma once

#include "secrets/secret.h"

#include <chrono>
#include <expected>
#include <functional>
#include <string>

namespace vellmoor::host_api {

struct ControlServerCall {
    std::string method;
    std::string url;
    std::string body;              // JSON, or empty
    const Secret* bearer = nullptr; // the admin key, sent only in the Authorization header
    std::chrono::milliseconds timeout { 5'000 };
};

struct ControlServerReply {
    long status = 0;
    std::string body;
};

// An HTTP exchange with the control server (and with the log store and the
// alerts and camera agents, which speak JSON over HTTP the same way); an
// error is the transport's failure (refused, timed out, bad certificate), in
// one line.
using ControlServerTransport = std::function<std::expected<ControlServerReply, std::string>(const ControlServerCall&)>;

// libcurl: http and https only, no redirects (the key must not follow one),
// no proxy from the environment, the certificate checked, 4 MiB at most.
std::expected<ControlServerReply, std::string> curl_control_server_transport(const ControlServerCall&);

}
