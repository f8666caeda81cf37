#pragma once

#include "core/api_error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace vellmoor::host_api {

// Told how many bytes are copied so far, after each chunk; false stops the copy.
using CopyProgress = std::function<bool(std::uintmax_t copied)>;

// Copies an image into `dir` as `file_name`, so that the name only ever
// holds a whole image: the bytes go to a file without a name (O_TMPFILE),
// which is linked into place once complete and flushed. A copy that fails,
// is stopped, or dies with the process leaves nothing behind. A file of that
// name refuses the copy before anything is read (409), as does one that
// appears meanwhile (it is never replaced). Where the file system has no
// unnamed files, a hidden ".<file_name>.part-*" stands in, removed on every
// failure the process lives through.
ApiResult<std::filesystem::path> copy_image_into(const std::filesystem::path& source, const std::filesystem::path& dir, const std::string& file_name,
    const CopyProgress& progress = {});

}
