#pragma once

#include "core/api_error.h"
#include "security/camera_agent.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vellmoor::host_api {

// Why a part of a media path is refused, or nothing. Each part is one name,
// never a path: 1 to 128 letters, digits, ".", "_" or "-", not starting with
// "." (so no "..", no hidden files). That leaves out "/", "\", NUL, "%" and
// every encoded form of a separator, whatever decoding came before.
std::optional<std::string> media_name_problem(std::string_view name);

// The type a media file is served as, from its suffix: "image/jpeg" or
// "audio/wav"; nothing for any other file.
std::optional<std::string> media_content_type(std::string_view file);

// A folder the media reads may serve from. Every step below it is opened
// with openat and O_NOFOLLOW, so a symbolic link planted anywhere under it
// is refused rather than followed, and only regular files are read (a
// folder is never listed).
class MediaFolder {
public:
    explicit MediaFolder(std::filesystem::path root);

    const std::filesystem::path& root() const { return m_root; }
    // The file at `names` (folders, then the file), each checked with
    // media_name_problem. 404 when it is missing, not a regular file, or
    // reached through a link; 400 for a refused name.
    ApiResult<MediaFile> read(std::span<const std::string_view> names) const;

private:
    std::filesystem::path m_root;
};

inline constexpr std::size_t kMediaFileMaxBytes = 64 * 1024 * 1024;

}
