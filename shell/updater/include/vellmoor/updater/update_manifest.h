#pragma once

#include "vellmoor/updater/semantic_version.h"
#include "webshell/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellmoor::updater {

// The package of one release for one machine.
struct UpdatePackage {
    std::string url;         // https
    std::uint64_t size = 0;  // bytes of the .tar.gz
    std::string minisig;     // the signature file's text
};

// The update manifest at "/hypervisor/latest.json" (its format is in
// shell/updater/README.md), read for the machine this program runs on.
struct UpdateManifest {
    static constexpr std::size_t kMaxBytes = 64 * 1024;
    static constexpr std::uint64_t kMaxPackageBytes = 256ull * 1024 * 1024;

    SemanticVersion version;
    std::optional<std::string> released; // RFC 3339
    std::optional<std::string> notes;
    UpdatePackage package;

    // `machine` is a key of "packages", such as "x86_64-linux".
    static webshell::Result<UpdateManifest> parse(std::string_view text, std::string_view machine);
};

// The "packages" key of the machine this program was built for.
std::string_view this_machine();

// Whether `url` is an absolute https URL with a host.
bool is_https_url(std::string_view url);

}
