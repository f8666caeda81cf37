#pragma once

#include "vellmoor/updater/semantic_version.h"
#include "webshell/result.h"

#include <filesystem>
#include <string_view>

namespace vellmoor::updater {

// The refusal for a program this user may not replace, such as one a system
// package put under /usr.
inline constexpr std::string_view kManagedBySystemText = "This copy of Vellmoor is managed by the system package manager; update it there.";

// The file the Debian package installs beside its programs, relative to the
// folder above the program's (`/usr/share/vellmoor/package-managed` for
// `/usr/bin/vellmoor`). Root may write `/usr/bin`, so the folder's
// permissions alone cannot tell a packaged copy from one the user unpacked.
inline constexpr std::string_view kPackageMarker = "share/vellmoor/package-managed";

// Whether the program at `program` (followed through links) was installed
// by the system's package manager, which then owns its updates.
bool installed_by_package(const std::filesystem::path& program);

// Replaces the program at `program` with `new_program`, which must be an ELF
// executable of this machine that prints "Vellmoor <offered>" for
// "--version". The new program is written beside the old one under a
// temporary name, made durable, and then renamed over it: at every moment
// the program's path holds either the old program or the whole new one.
// On any failure the old program is left as it was and the temporary file
// is removed.
webshell::Status install_program(std::string_view new_program, const std::filesystem::path& program, const SemanticVersion& offered);

}
