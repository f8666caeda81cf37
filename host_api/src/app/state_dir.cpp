/*
 * Turns --state-dir or the default into an absolute path, creates it with its parents, and refuses
 * it unless this process may write into it and enter it.
 */
#include "app/state_dir.h"

#include <unistd.h>

namespace vellmoor::host_api {

std::expected<std::filesystem::path, std::string> prepare_state_dir(const std::filesystem::path& dir)
{
    std::error_code ec;
    auto absolute = std::filesystem::absolute(dir, ec);
    if (ec)
        return std::unexpected("state directory " + dir.string() + ": " + ec.message());
    bool existed = std::filesystem::exists(absolute, ec);
    std::filesystem::create_directories(absolute, ec);
    if (ec)
        return std::unexpected("cannot create state directory " + absolute.string() + ": " + ec.message());
    // Only a directory created here is narrowed to owner-only (0700); an existing one, and any
    // parent made along the way, keep their modes, and a failure to set the mode is ignored.
    if (!existed)
        std::filesystem::permissions(absolute, std::filesystem::perms::owner_all, ec);
    if (!std::filesystem::is_directory(absolute) || ::access(absolute.c_str(), W_OK | X_OK) != 0)
        return std::unexpected("state directory " + absolute.string() + " is not a writable directory");
    return absolute;
}

}
