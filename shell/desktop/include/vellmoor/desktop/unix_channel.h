#pragma once

#include "webshell/bridge.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

// The plumbing of the single-instance channel: owned descriptors, a file
// lock, and JSON messages framed by their length, each read and written
// within a deadline.
namespace vellmoor::desktop {

// Owns one file descriptor and closes it.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    Fd(Fd&& other) noexcept
        : m_fd(other.release())
    {
    }
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = other.release();
        }
        return *this;
    }
    ~Fd() { reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// Holds an exclusive flock on an open file until it goes out of scope or
// is released; the file stays open.
class FileLock {
public:
    explicit FileLock(int fd);
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { release(); }

    bool locked() const { return m_locked; }
    void release();

private:
    int m_fd;
    bool m_locked = false;
};

// An AF_UNIX address of a socket file. A path that does not fit into the
// address is reached through the open folder instead; nothing when even
// that is too long.
struct SocketAddress {
    sockaddr_un address {};
    socklen_t length = 0;
};
std::optional<SocketAddress> socket_address(const std::filesystem::path& folder, int folder_fd, const std::string& file);

// The user id of the process at the other end of a connected socket.
std::optional<uid_t> peer_uid(int fd);

using ChannelClock = std::chrono::steady_clock;

// A hand-over is an argument list and a folder name; anything near this
// size is not one.
inline constexpr std::uint32_t kLargestMessage = 1 << 20;

// Messages are JSON texts behind their length (4 bytes, big-endian), sent
// and received whole before `deadline` on a non-blocking socket. A receive
// also gives up as soon as `stop_fd` (when not -1) becomes readable.
bool send_message(int fd, const webshell::Json& message, ChannelClock::time_point deadline);
std::optional<webshell::Json> receive_message(int fd, ChannelClock::time_point deadline, int stop_fd);

}
