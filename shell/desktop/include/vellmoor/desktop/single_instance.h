#pragma once

#include "vellmoor/desktop/unix_channel.h"
#include "webshell/app.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vellmoor::desktop {

// What a later start hands to the running instance.
struct SecondLaunch {
    std::vector<std::string> args; // the program path included
    std::string cwd;
    bool operator==(const SecondLaunch&) const = default;
};

// Whether a process of user `uid` may take part in a hand-over, checked on
// both ends of the connection.
using PeerCheck = std::function<bool(uid_t uid)>;
bool same_user(uid_t uid);

struct InstanceChannelOptions {
    // The private folder that holds the socket; empty for the per-user
    // runtime folder (see `default_instance_folders`).
    std::filesystem::path folder;
    // Names the socket and its lock file: the application's identifier.
    std::string name;
    PeerCheck peer_allowed = same_user;
    // The longest wait for one message or its acknowledgement.
    std::chrono::milliseconds io_limit { 5000 };
};

// Where the socket may live, in order of preference:
// "$XDG_RUNTIME_DIR/vellmoor" when that variable names a folder, then
// "/tmp/vellmoor-<uid>". The first that can be made private is used.
std::vector<std::filesystem::path> default_instance_folders();

// The running instance's end of the channel. Destroying it removes the
// socket, unless another instance has replaced it meanwhile.
struct InstanceClaim;

class InstanceListener {
public:
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

    // Accepts later starts until `stop` is requested. Each accepted start
    // from an allowed peer is acknowledged and then passed to `on_launch`,
    // on the calling thread.
    void serve(std::stop_token stop, const std::function<void(SecondLaunch)>& on_launch);

private:
    friend InstanceClaim claim_instance(const InstanceChannelOptions&, const SecondLaunch&);
    InstanceListener(Fd socket, Fd folder, Fd lock, std::string socket_name, dev_t device, ino_t inode, InstanceChannelOptions options);

    Fd m_socket;
    Fd m_folder; // the private folder that holds the socket
    Fd m_lock;   // the lock file beside it
    std::string m_socket_name;
    dev_t m_device;
    ino_t m_inode;
    InstanceChannelOptions m_options;
};

enum class InstanceRole {
    Primary,    // the only instance; it listens for later starts
    HandedOver, // another instance took this start; end with code 0
    Standalone, // an ordinary instance that does not listen
};

struct InstanceClaim {
    InstanceRole role = InstanceRole::Standalone;
    std::unique_ptr<InstanceListener> listener; // Primary only
    std::string reason;                         // Standalone only: why
};

// Hands `self` to the running instance, or becomes the running instance.
// "Connect, or else bind" happens under an exclusive lock, so of several
// starts at the same moment exactly one listens. A socket left behind by a
// crash (nobody accepts on it) is replaced.
InstanceClaim claim_instance(const InstanceChannelOptions& options, const SecondLaunch& self);

using SecondLaunchHandler = std::function<void(const webshell::AppHandle&, const SecondLaunch&)>;

// The guard as a plugin: while the plugins initialise it claims the
// instance. A start that was handed over ends the process; the running
// instance listens on a thread of the application's spawner and calls
// `handler` on the main thread inside the guard "single-instance".
webshell::Plugin single_instance_plugin(InstanceChannelOptions options, std::vector<std::string> args, SecondLaunchHandler handler);

}
