#pragma once

#include "console/console_backend.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vellmoor::host_api {

class VmInventory;

// DEMO SOURCE. A simulated serial console, because the demo's test driver
// has none: the attach banner, a login prompt, a password prompt, then a
// shell prompt that echoes each entered line back. A shell line that runs
// the host agent's installer ("/install.sh") prints an installer's run
// instead, so the console's install and update action can be followed
// through. Pure: input in, output out.
class DemoConsole {
public:
    DemoConsole(std::string vm, std::string os_line);

    // What the console prints once attached, after the banner.
    std::string greeting() const;
    std::string input(std::string_view bytes);
    // True once after each run of the agent installer.
    bool take_agent_install();

private:
    enum class Stage {
        Login,
        Password,
        Shell,
    };
    enum class Escape {
        None,
        Start,
        Csi,
    };

    std::string prompt() const;
    std::string enter();

    std::string m_vm;
    std::string m_os_line;
    Stage m_stage = Stage::Login;
    Escape m_escape = Escape::None;
    std::string m_user;
    std::string m_line;
    bool m_agent_installed = false;
};

struct DemoConsoleSession;

// Called with the VM's name when the agent installer ran in its console.
using AgentInstalled = std::function<void(const std::string& vm)>;

// Attaches demo consoles to running demo VMs, and closes them when their
// guest stops (shut down, destroyed or deleted), as a serial console does.
class DemoConsoleBackend final : public ConsoleBackend {
public:
    DemoConsoleBackend(VmInventory&, AgentInstalled = {});
    ~DemoConsoleBackend() override;
    ApiResult<std::unique_ptr<ConsoleChannel>> attach(std::string_view vm, ConsoleSink) override;

private:
    void guest_stopped(const std::string& vm);

    VmInventory& m_inventory;
    std::uint64_t m_listener = 0;
    AgentInstalled m_agent_installed;
    std::mutex m_mutex; // guards m_sessions
    std::multimap<std::string, std::weak_ptr<DemoConsoleSession>> m_sessions;
};

// Checks shared by every backend: the VM exists and runs.
ApiResult<void> check_console_target(VmInventory&, std::string_view vm);

}
