#include "vellmoor/desktop/single_instance.h"

#include "vellmoor/desktop/guard.h"
#include "webshell/log_sink.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace vellmoor::desktop {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A hand-over is an argument list and a folder name; anything near this
// size is not one.
constexpr std::uint32_t kLargestMessage = 1 << 20;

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

// Holds an exclusive flock on an open file until it goes out of scope.
class FileLock {
public:
    explicit FileLock(int fd)
        : m_fd(fd)
    {
        int result;
        do
            result = ::flock(m_fd, LOCK_EX);
        while (result != 0 && errno == EINTR);
        m_locked = result == 0;
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { release(); }

    bool locked() const { return m_locked; }
    void release()
    {
        if (m_locked)
            ::flock(m_fd, LOCK_UN);
        m_locked = false;
    }

private:
    int m_fd;
    bool m_locked = false;
};

void log_line(const std::string& line)
{
    webshell::log_to_stderr("[vellmoor] single-instance: " + line);
}

std::string error_text(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

// Creates the folder (0700) if needed and opens it, accepting it only when
// it is a real folder of ours; a folder of ours that others may enter is
// closed to them first.
webshell::Result<Fd> open_private_folder(const fs::path& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return webshell::fail("cannot create " + folder.string() + ": " + error_text(errno));
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return webshell::fail("cannot open " + folder.string() + ": " + error_text(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return webshell::fail("cannot inspect " + folder.string() + ": " + error_text(errno));
    if (info.st_uid != ::geteuid())
        return webshell::fail(folder.string() + " belongs to another user");
    if ((info.st_mode & 0077) != 0 && ::fchmod(fd.get(), 0700) != 0)
        return webshell::fail(folder.string() + " is open to other users: " + error_text(errno));
    return fd;
}

struct SocketAddress {
    sockaddr_un address {};
    socklen_t length = 0;
};

// A path that does not fit into a socket address is reached through the
// open folder instead.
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

// Waits until `fd` is ready for `events`. False on time-out, error, or when
// `stop_fd` (if any) becomes readable.
bool wait_ready(int fd, short events, Clock::time_point deadline, int stop_fd)
{
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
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

bool send_all(int fd, const char* data, std::size_t size, Clock::time_point deadline)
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

bool receive_exact(int fd, char* data, std::size_t size, Clock::time_point deadline, int stop_fd)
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

// Messages are JSON texts behind their length (4 bytes, big-endian).
bool send_message(int fd, const webshell::Json& message, Clock::time_point deadline)
{
    // Arguments are bytes; a JSON text must be UTF-8, so invalid sequences
    // travel as replacement characters.
    std::string text = message.dump(-1, ' ', false, webshell::Json::error_handler_t::replace);
    if (text.size() > kLargestMessage)
        return false;
    std::uint32_t length = htonl(static_cast<std::uint32_t>(text.size()));
    return send_all(fd, reinterpret_cast<const char*>(&length), sizeof length, deadline) && send_all(fd, text.data(), text.size(), deadline);
}

std::optional<webshell::Json> receive_message(int fd, Clock::time_point deadline, int stop_fd)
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

webshell::Json encode(const SecondLaunch& launch)
{
    return { { "args", launch.args }, { "cwd", launch.cwd } };
}

std::optional<SecondLaunch> decode(const webshell::Json& message)
{
    if (!message.is_object() || !message.contains("args") || !message["args"].is_array() || !message.contains("cwd") || !message["cwd"].is_string())
        return std::nullopt;
    SecondLaunch launch;
    for (const auto& arg : message["args"]) {
        if (!arg.is_string())
            return std::nullopt;
        launch.args.push_back(arg.get<std::string>());
    }
    launch.cwd = message["cwd"].get<std::string>();
    return launch;
}

// The second start's side: the listener must be one of us, take the
// message and acknowledge it.
webshell::Status hand_over(int fd, const SecondLaunch& self, const InstanceChannelOptions& options)
{
    auto owner = peer_uid(fd);
    if (!owner || !options.peer_allowed(*owner))
        return webshell::fail(owner ? "its socket belongs to user " + std::to_string(*owner) : "cannot tell who owns its socket");
    auto deadline = Clock::now() + options.io_limit;
    if (!send_message(fd, encode(self), deadline))
        return webshell::fail("cannot send the arguments");
    auto reply = receive_message(fd, deadline, -1);
    if (!reply || !reply->is_object() || reply->value("ok", false) != true)
        return webshell::fail("no acknowledgement");
    return {};
}

std::string current_directory()
{
    std::error_code error;
    auto cwd = fs::current_path(error);
    return error ? std::string() : cwd.string();
}

}

bool same_user(uid_t uid)
{
    return uid == ::geteuid();
}

std::vector<fs::path> default_instance_folders()
{
    std::vector<fs::path> folders;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        folders.push_back(fs::path(runtime) / "vellmoor");
    folders.push_back(fs::path("/tmp") / ("vellmoor-" + std::to_string(::geteuid())));
    return folders;
}

InstanceListener::InstanceListener(int socket, int folder, int lock, std::string socket_name, dev_t device, ino_t inode, InstanceChannelOptions options)
    : m_socket(socket)
    , m_folder(folder)
    , m_lock(lock)
    , m_socket_name(std::move(socket_name))
    , m_device(device)
    , m_inode(inode)
    , m_options(std::move(options))
{
}

InstanceListener::~InstanceListener()
{
    {
        // Under the lock, so that a start that is replacing a socket it
        // found dead does not lose its fresh one to this clean-up.
        FileLock lock(m_lock);
        struct stat info {};
        if (::fstatat(m_folder, m_socket_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == m_device && info.st_ino == m_inode)
            ::unlinkat(m_folder, m_socket_name.c_str(), 0);
        ::close(m_socket);
    }
    ::close(m_lock);
    ::close(m_folder);
}

void InstanceListener::serve(std::stop_token stop, const std::function<void(SecondLaunch)>& on_launch)
{
    Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) {
        log_line("cannot wait for later starts: " + error_text(errno));
        return;
    }
    std::stop_callback on_stop(stop, [&wake] {
        std::uint64_t one = 1;
        (void)!::write(wake.get(), &one, sizeof one);
    });
    while (!stop.stop_requested()) {
        pollfd fds[2] = { { m_socket, POLLIN, 0 }, { wake.get(), POLLIN, 0 } };
        int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || fds[1].revents)
            return;
        Fd peer(::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!peer)
            continue;
        auto uid = peer_uid(peer.get());
        if (!uid || !m_options.peer_allowed(*uid)) {
            log_line(uid ? "refused a start handed over by user " + std::to_string(*uid) : "refused a start whose user is unknown");
            continue;
        }
        auto deadline = Clock::now() + m_options.io_limit;
        auto message = receive_message(peer.get(), deadline, wake.get());
        auto launch = message ? decode(*message) : std::nullopt;
        if (!launch) {
            if (!stop.stop_requested())
                log_line("ignored a start that did not hand over a readable message");
            continue;
        }
        if (!send_message(peer.get(), webshell::Json { { "ok", true } }, deadline))
            continue;
        peer.reset();
        on_launch(std::move(*launch));
    }
}

InstanceClaim claim_instance(const InstanceChannelOptions& options, const SecondLaunch& self)
{
    auto standalone = [](std::string reason) { return InstanceClaim { InstanceRole::Standalone, nullptr, std::move(reason) }; };

    auto candidates = options.folder.empty() ? default_instance_folders() : std::vector<fs::path> { options.folder };
    Fd folder;
    fs::path folder_path;
    std::string folder_error;
    for (const auto& candidate : candidates) {
        auto opened = open_private_folder(candidate);
        if (opened) {
            folder = std::move(*opened);
            folder_path = candidate;
            break;
        }
        folder_error = opened.error().text;
    }
    if (!folder)
        return standalone("no private runtime folder (" + folder_error + ")");

    std::string socket_name = options.name + ".sock";
    auto address = socket_address(folder_path, folder.get(), socket_name);
    if (!address)
        return standalone("the socket's path is too long");
    Fd lock_file(::openat(folder.get(), (options.name + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock_file)
        return standalone("cannot open the lock file: " + error_text(errno));
    FileLock lock(lock_file.get());
    if (!lock.locked())
        return standalone("cannot lock the lock file: " + error_text(errno));

    Fd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!client)
        return standalone("cannot create a socket: " + error_text(errno));
    const auto* target = reinterpret_cast<const sockaddr*>(&address->address);
    if (::connect(client.get(), target, address->length) == 0) {
        lock.release();
        auto handed = hand_over(client.get(), self, options);
        if (!handed)
            return standalone("the hand-over to the running instance failed: " + handed.error().text);
        return { InstanceRole::HandedOver, nullptr, {} };
    }
    int connect_error = errno;
    if (connect_error == EAGAIN || connect_error == EINPROGRESS)
        return standalone("the running instance is not taking starts");
    if (connect_error != ECONNREFUSED && connect_error != ENOENT)
        return standalone("cannot reach the running instance: " + error_text(connect_error));
    // Nobody accepts on a socket that is still there: its instance ended
    // without removing it.
    if (connect_error == ECONNREFUSED)
        ::unlinkat(folder.get(), socket_name.c_str(), 0);

    Fd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listening)
        return standalone("cannot create a socket: " + error_text(errno));
    if (::bind(listening.get(), target, address->length) != 0 || ::listen(listening.get(), 16) != 0)
        return standalone("cannot listen for later starts: " + error_text(errno));
    struct stat info {};
    if (::fstatat(folder.get(), socket_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return standalone("cannot inspect the socket: " + error_text(errno));
    lock.release();
    std::unique_ptr<InstanceListener> listener(new InstanceListener(
        listening.release(), folder.release(), lock_file.release(), socket_name, info.st_dev, info.st_ino, options));
    return { InstanceRole::Primary, std::move(listener), {} };
}

webshell::Plugin single_instance_plugin(BackgroundLoops& loops, InstanceChannelOptions options, std::vector<std::string> args, SecondLaunchHandler handler)
{
    auto on_build = [&loops, options = std::move(options), args = std::move(args), handler = std::move(handler)](
                        webshell::App& app) -> webshell::Result<webshell::PluginStart> {
        auto claim = claim_instance(options, { args, current_directory() });
        switch (claim.role) {
        case InstanceRole::HandedOver:
            return webshell::PluginStart::EndProcess;
        case InstanceRole::Standalone:
            log_line(claim.reason + "; starting as an ordinary instance that does not listen for later starts");
            return webshell::PluginStart::Continue;
        case InstanceRole::Primary:
            break;
        }
        std::shared_ptr<InstanceListener> listener = std::move(claim.listener);
        loops.start([listener, app = app.shared_from_this(), handler](std::stop_token stop) {
            webshell::set_thread_name("single-instance");
            listener->serve(stop, [&](SecondLaunch launch) {
                app->dispatch([app, handler, launch = std::move(launch)] {
                    guard_event("single-instance", [&] { handler(app, launch); });
                });
            });
        });
        return webshell::PluginStart::Continue;
    };
    return { "single-instance", std::move(on_build), {} };
}

}
