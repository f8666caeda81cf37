/*
 * Keeps files in the state and config directories whole across crashes, and reads them back.
 * write_file_atomically fills a sibling temporary, flushes it and renames it over the target, so a
 * reader sees either the old or the new contents. remove_stale_temporaries clears siblings left by
 * a process killed before its rename; it cannot tell a live temporary from a stale one. read_file
 * treats absence and read errors alike.
 */
#include "app/file_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace vellmoor::host_api {

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view content, unsigned mode)
{
    std::random_device random;
    std::filesystem::path temp = path;
    // The temporary sits beside the target, e.g. "prefs.json.tmp-2749158", so the rename stays on
    // one filesystem; O_EXCL makes a name clash fail rather than share a file.
    temp += ".tmp-" + std::to_string(random());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return std::unexpected("cannot write " + temp.string() + ": " + std::strerror(errno));
    std::size_t written = 0;
    // write may take fewer bytes than asked, so the loop resumes at the offset; EINTR retries, and
    // any other error or a zero-byte write removes the temporary.
    while (written < content.size()) {
        ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::string why = std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return std::unexpected("cannot write " + path.string() + ": " + why);
        }
        written += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename publishes it, or a crash could leave the new name
    // on empty contents.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return std::unexpected("cannot write " + path.string() + ": " + why);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return std::unexpected("cannot replace " + path.string() + ": " + why);
    }
    // The rename itself must reach the disk for the new file to survive a
    // power cut.
    int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // When the directory cannot be opened the file is already in place; only the rename's
    // durability is left unsecured.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

int remove_stale_temporaries(const std::filesystem::path& dir)
{
    int removed = 0;
    std::error_code ec;
    for (auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        std::string name = entry.path().filename().string();
        auto mark = name.rfind(".tmp-");
        // Any regular file whose name holds ".tmp-" after at least one character counts; a name
        // starting with ".tmp-" is passed over. Entries that cannot be removed are not counted,
        // and an unreadable directory yields 0.
        if (mark == std::string::npos || mark == 0 || !entry.is_regular_file(ec))
            continue;
        std::error_code remove_error;
        if (std::filesystem::remove(entry.path(), remove_error))
            ++removed;
    }
    return removed;
}

std::optional<std::string> read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return out.str();
}

}
