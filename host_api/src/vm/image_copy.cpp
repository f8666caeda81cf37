#include "vm/image_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace vellmoor::host_api {

namespace {

constexpr std::size_t kChunk = 1024 * 1024;

class Fd {
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

std::string why(int error)
{
    return std::strerror(error);
}

// Writes all of `data`, across short writes and interruptions.
bool write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Where the copy goes until it is complete.
struct Staging {
    Fd fd;
    std::filesystem::path named; // empty for an unnamed file

    ~Staging()
    {
        if (!named.empty())
            ::unlink(named.c_str());
    }
};

std::expected<std::unique_ptr<Staging>, ApiError> open_staging(const std::filesystem::path& dir, const std::string& file_name, mode_t mode)
{
    auto s = std::make_unique<Staging>();
    // An unnamed file is linked through /proc, so it needs /proc too.
    if (::access("/proc/self/fd", X_OK) == 0) {
        int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd >= 0) {
            s->fd.reset(fd);
            return s;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return std::unexpected(ApiError { 500, "cannot write into " + dir.string() + ": " + why(errno) });
    }
    std::string pattern = (dir / ("." + file_name + ".part-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(ApiError { 500, "cannot write into " + dir.string() + ": " + why(errno) });
    s->fd.reset(fd);
    s->named = buffer.data();
    ::fchmod(fd, mode);
    return s;
}

ApiError exists_error(const std::filesystem::path& dest)
{
    return ApiError { 409, "disk " + dest.string() + " already exists" };
}

}

ApiResult<std::filesystem::path> copy_image_into(const std::filesystem::path& source, const std::filesystem::path& dir, const std::string& file_name,
    const CopyProgress& progress)
{
    const std::filesystem::path dest = dir / file_name;
    struct stat st {};
    if (::lstat(dest.c_str(), &st) == 0)
        return std::unexpected(exists_error(dest));

    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in)
        return std::unexpected(ApiError { 400, "cannot read " + source.string() + ": " + why(errno) });
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::unexpected(ApiError { 400, source.string() + " is not a regular file" });

    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    auto staging = open_staging(dir, file_name, st.st_mode & 0777);
    if (!staging)
        return std::unexpected(staging.error());
    Staging& out = **staging;

    std::vector<char> chunk(kChunk);
    std::uintmax_t copied = 0;
    while (true) {
        ssize_t n = ::read(in.get(), chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(ApiError { 500, "could not read the image: " + why(errno) });
        }
        if (n == 0)
            break;
        if (!write_all(out.fd.get(), chunk.data(), static_cast<std::size_t>(n)))
            return std::unexpected(ApiError { errno == ENOSPC ? 507 : 500, "could not copy the image: " + why(errno) });
        copied += static_cast<std::uintmax_t>(n);
        if (progress && !progress(copied))
            return std::unexpected(ApiError { 500, "the copy of the image was stopped" });
    }
    // Flushed before it gets its name: after a crash the name never holds less than the whole image.
    if (::fsync(out.fd.get()) != 0)
        return std::unexpected(ApiError { 500, "could not copy the image: " + why(errno) });

    // A link, unlike a rename, never replaces a file that took the name meanwhile.
    int linked = out.named.empty()
        ? ::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(out.fd.get())).c_str(), AT_FDCWD, dest.c_str(), AT_SYMLINK_FOLLOW)
        : ::link(out.named.c_str(), dest.c_str());
    if (linked != 0)
        return std::unexpected(errno == EEXIST ? exists_error(dest) : ApiError { 500, "could not put the image in place: " + why(errno) });
    if (Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); d)
        ::fsync(d.get());
    return dest;
}

}
