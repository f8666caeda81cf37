#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vellmoor::host_api {

// Writes through a temporary file, fsync and rename, so that a crash or a
// full disk leaves the previous contents in place rather than half a file.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path&, std::string_view content, unsigned mode = 0600);
// Removes the temporaries write_file_atomically leaves when the process is
// killed mid-write ("<name>.tmp-<n>" in `dir`); returns how many. Only for
// start-up, before anything in `dir` is written.
int remove_stale_temporaries(const std::filesystem::path& dir);
// Nothing when the file does not exist or cannot be read.
std::optional<std::string> read_file(const std::filesystem::path&);

}
