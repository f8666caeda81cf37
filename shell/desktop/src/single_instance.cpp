#include "vellmoor/desktop/single_instance.h"

#include "vellmoor/desktop/guard.h"
#include "webshell/log_sink.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <system_error>

namespace vellmoor::desktop {

namespace fs = std::filesystem;

namespace {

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
    auto deadline = ChannelClock::now() + options.io_limit;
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

InstanceListener::InstanceListener(Fd socket, Fd folder, Fd lock, std::string socket_name, dev_t device, ino_t inode, InstanceChannelOptions options)
    : m_socket(std::move(socket))
    , m_folder(std::move(folder))
    , m_lock(std::move(lock))
    , m_socket_name(std::move(socket_name))
    , m_device(device)
    , m_inode(inode)
    , m_options(std::move(options))
{
}

InstanceListener::~InstanceListener()
{
    // Under the lock, so that a start that is replacing a socket it found
    // dead does not lose its fresh one to this clean-up.
    FileLock lock(m_lock.get());
    struct stat info {};
    if (::fstatat(m_folder.get(), m_socket_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == m_device && info.st_ino == m_inode)
        ::unlinkat(m_folder.get(), m_socket_name.c_str(), 0);
    m_socket.reset();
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
        pollfd fds[2] = { { m_socket.get(), POLLIN, 0 }, { wake.get(), POLLIN, 0 } };
        int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || fds[1].revents)
            return;
        Fd peer(::accept4(m_socket.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!peer)
            continue;
        auto uid = peer_uid(peer.get());
        if (!uid || !m_options.peer_allowed(*uid)) {
            log_line(uid ? "refused a start handed over by user " + std::to_string(*uid) : "refused a start whose user is unknown");
            continue;
        }
        auto deadline = ChannelClock::now() + m_options.io_limit;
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
    std::unique_ptr<InstanceListener> listener(
        new InstanceListener(std::move(listening), std::move(folder), std::move(lock_file), socket_name, info.st_dev, info.st_ino, options));
    return { InstanceRole::Primary, std::move(listener), {} };
}

webshell::Plugin single_instance_plugin(InstanceChannelOptions options, std::vector<std::string> args, SecondLaunchHandler handler)
{
    auto on_build = [options = std::move(options), args = std::move(args), handler = std::move(handler)](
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
        app.spawner().spawn("single-instance", [listener, app = app.shared_from_this(), handler](std::stop_token stop) {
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
