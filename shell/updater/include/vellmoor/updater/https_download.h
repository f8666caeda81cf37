#pragma once

#include "webshell/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>

namespace vellmoor::updater {

// How the updater reaches its feed. Only https, to the end of every
// redirect; the server's certificate is always verified.
struct HttpsSettings {
    // The certificate authorities to trust, as a PEM file; empty for the
    // system's store. Only test builds set one.
    std::filesystem::path ca_file;
    std::chrono::seconds connect_limit { 30 };
};

// Reads `url` whole. Refuses a body larger than `max_bytes` as soon as it
// grows past it, and any answer but 200.
webshell::Result<std::string> https_get(const std::string& url, std::uint64_t max_bytes, const HttpsSettings& settings, std::stop_token stop = {});

}
