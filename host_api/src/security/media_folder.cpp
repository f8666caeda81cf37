/*
 * Serves media files from a fixed folder by walking a list of checked names one descriptor at a
 * time. media_name_problem vets every part, and media_content_type picks the answer's type from
 * the last name's suffix. MediaFolder::read opens each folder relative to the one before and reads
 * the final regular file whole. Fd owns each descriptor and closes it when dropped or replaced, so
 * an early return leaves nothing open.
 */
#include "security/media_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vellmoor::host_api {

namespace {

class Fd {
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(Fd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    // Swapping hands the old descriptor to other, whose destructor then closes it; read relies on
    // this each time it steps dir down a level.
    Fd& operator=(Fd&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd;
};

bool name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// Only s is folded to lower case, so suffix must be given in lower case: "CLIP.WAV" matches
// ".wav".
bool ends_with_icase(std::string_view s, std::string_view suffix)
{
    if (s.size() < suffix.size())
        return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = s[s.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

}

std::optional<std::string> media_name_problem(std::string_view name)
{
    if (name.empty())
        return "is empty";
    if (name.size() > 128)
        return "is longer than 128 characters";
    if (name.front() == '.')
        return "must not start with \".\"";
    for (char c : name)
        if (!name_char(c))
            return "may hold only letters, digits, \".\", \"_\" and \"-\"";
    return std::nullopt;
}

std::optional<std::string> media_content_type(std::string_view file)
{
    if (ends_with_icase(file, ".jpg") || ends_with_icase(file, ".jpeg"))
        return "image/jpeg";
    if (ends_with_icase(file, ".wav"))
        return "audio/wav";
    return std::nullopt;
}

MediaFolder::MediaFolder(std::filesystem::path root)
    : m_root(std::move(root))
{
}

ApiResult<MediaFile> MediaFolder::read(std::span<const std::string_view> names) const
{
    if (names.empty())
        return api_error(404, "no such media file");
    for (auto name : names)
        if (auto problem = media_name_problem(name))
            return api_error(400, "media name " + *problem);
    auto type = media_content_type(names.back());
    if (!type)
        return api_error(404, "no such media file");

    Fd dir(::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.ok())
        return api_error(404, "no such media file");
    // Every name but the last is a folder; with a single name the loop is skipped and the file is
    // opened straight under the root.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        std::string name(names[i]);
        Fd next(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.ok())
            return api_error(404, "no such media file");
        dir = std::move(next);
    }
    // O_NONBLOCK: a FIFO planted in the folder must not hold the worker;
    // it is refused below as not a regular file.
    std::string file(names.back());
    Fd fd(::openat(dir.get(), file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.ok())
        return api_error(404, "no such media file");
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return api_error(404, "no such media file");
    // A file of exactly 64 MiB is still served; one byte more answers 413.
    if (static_cast<std::size_t>(st.st_size) > kMediaFileMaxBytes)
        return api_error(413, "media file too large to serve");

    MediaFile out;
    out.content_type = *type;
    out.bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t have = 0;
    while (have < out.bytes.size()) {
        // EINTR retries the read. End of file or any other error stops the loop, and the buffer is
        // then cut to what arrived, so a file that shrank after fstat is answered short rather
        // than padded.
        ssize_t n = ::read(fd.get(), out.bytes.data() + have, out.bytes.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    out.bytes.resize(have);
    return out;
}

}
