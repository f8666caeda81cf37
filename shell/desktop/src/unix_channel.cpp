#include "vellmoor/desktop/unix_channel.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/file.h>

namespace vellmoor::desktop {

namespace fs = std::filesystem;

namespace {

// Waits until `fd` is ready for `events`. False on time-out, error, or when
// `stop_fd` (if any) becomes readable.
bool wait_ready(int fd, short events, ChannelClock::time_point deadline, int stop_fd)
{
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ChannelClock::now()).count();
        if (left <= 0)
            return false;
        pollfd fds[2] = { { fd, events, 0 }, { stop_fd, POLLIN, 0 } };
        int ready = ::poll(fds, stop_fd >= 0 ? 2 : 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        if (stop_fd >= 0 && fds[1].revents)
            return false;
        return fds[0].revents & (events | POLLHUP | POLLERR);
    }
}

bool send_all(int fd, const char* data, std::size_t size, ChannelClock::time_point deadline)
{
    while (size > 0) {
        ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_ready(fd, POLLOUT, deadline, -1))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool receive_exact(int fd, char* data, std::size_t size, ChannelClock::time_point deadline, int stop_fd)
{
    while (size > 0) {
        ssize_t got = ::recv(fd, data, size, 0);
        if (got > 0) {
            data += got;
            size -= static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_ready(fd, POLLIN, deadline, stop_fd))
                return false;
        } else {
            return false; // closed by the peer, or an error
        }
    }
    return true;
}

}

FileLock::FileLock(int fd)
    : m_fd(fd)
{
    int result;
    do
        result = ::flock(m_fd, LOCK_EX);
    while (result != 0 && errno == EINTR);
    m_locked = result == 0;
}

void FileLock::release()
{
    if (m_locked)
        ::flock(m_fd, LOCK_UN);
    m_locked = false;
}

std::optional<SocketAddress> socket_address(const fs::path& folder, int folder_fd, const std::string& file)
{
    SocketAddress out;
    out.address.sun_family = AF_UNIX;
    std::string path = (folder / file).string();
    if (path.size() >= sizeof out.address.sun_path)
        path = "/proc/self/fd/" + std::to_string(folder_fd) + "/" + file;
    if (path.size() >= sizeof out.address.sun_path)
        return std::nullopt;
    std::memcpy(out.address.sun_path, path.c_str(), path.size() + 1);
    out.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return out;
}

std::optional<uid_t> peer_uid(int fd)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials.uid;
}

bool send_message(int fd, const webshell::Json& message, ChannelClock::time_point deadline)
{
    // Arguments are bytes; a JSON text must be UTF-8, so invalid sequences
    // travel as replacement characters.
    std::string text = message.dump(-1, ' ', false, webshell::Json::error_handler_t::replace);
    if (text.size() > kLargestMessage)
        return false;
    std::uint32_t length = htonl(static_cast<std::uint32_t>(text.size()));
    return send_all(fd, reinterpret_cast<const char*>(&length), sizeof length, deadline) && send_all(fd, text.data(), text.size(), deadline);
}

std::optional<webshell::Json> receive_message(int fd, ChannelClock::time_point deadline, int stop_fd)
{
    std::uint32_t length = 0;
    if (!receive_exact(fd, reinterpret_cast<char*>(&length), sizeof length, deadline, stop_fd))
        return std::nullopt;
    length = ntohl(length);
    if (length > kLargestMessage)
        return std::nullopt;
    std::string text(length, '\0');
    if (!receive_exact(fd, text.data(), text.size(), deadline, stop_fd))
        return std::nullopt;
    auto message = webshell::Json::parse(text, nullptr, false);
    if (message.is_discarded())
        return std::nullopt;
    return message;
}

}
