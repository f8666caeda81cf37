#pragma once

#include <cstdint>
#include <string_view>

// The values the desktop shell, the host API and the console agree on,
// fixed at build time. The splash page (webui/public/splash.html) is plain
// script outside this build and repeats the host API base with a comment
// that names this header.
namespace vellmoor::config {

// The host API listens on loopback, at a fixed port.
inline constexpr std::string_view kHostApiAddress = "127.0.0.1";
inline constexpr std::uint16_t kHostApiPort = 8765;
// The host API's origin, without a trailing slash. The console calls it with
// relative paths because the host API serves the console.
inline constexpr std::string_view kHostApiBase = "http://127.0.0.1:8765";
// The VM list the tray reads, a path of the host API.
inline constexpr std::string_view kVmListPath = "/api/vms";

// The shell serves its embedded pages as <scheme>://<host>/<path>; pages of
// that origin are local, and the host API lets it read GET answers.
inline constexpr std::string_view kAssetScheme = "vellmoor";
inline constexpr std::string_view kAssetHost = "localhost";
inline constexpr std::string_view kShellOrigin = "vellmoor://localhost";
// The start page, which waits for the host API.
inline constexpr std::string_view kSplashUrl = "vellmoor://localhost/splash.html";

namespace contract_check {

constexpr bool is_base_of(std::string_view base, std::string_view address, std::uint16_t port)
{
    if (!base.starts_with("http://"))
        return false;
    base.remove_prefix(7);
    for (; port > 0; port /= 10) {
        if (base.empty() || base.back() != static_cast<char>('0' + port % 10))
            return false;
        base.remove_suffix(1);
    }
    return base.size() == address.size() + 1 && base.starts_with(address) && base.back() == ':';
}

constexpr bool is_origin_of(std::string_view origin, std::string_view scheme, std::string_view host)
{
    return origin.size() == scheme.size() + 3 + host.size() && origin.starts_with(scheme) && origin.substr(scheme.size(), 3) == "://"
        && origin.ends_with(host);
}

}

static_assert(contract_check::is_base_of(kHostApiBase, kHostApiAddress, kHostApiPort), "the host API base names its address and port");
static_assert(contract_check::is_origin_of(kShellOrigin, kAssetScheme, kAssetHost), "the shell's origin is its asset scheme and host");
static_assert(kSplashUrl.starts_with(kShellOrigin) && kSplashUrl.substr(kShellOrigin.size()) == "/splash.html", "the start page is a local page");

}
