#pragma once

#include "console/console_backend.h"

#include <functional>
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

// Called with the VM's name when the agent installer ran in its console.
using AgentInstalled = std::function<void(const std::string& vm)>;

// Attaches demo consoles to running demo VMs.
class DemoConsoleBackend final : public ConsoleBackend {
public:
    DemoConsoleBackend(VmInventory&, AgentInstalled = {});
    ApiResult<std::unique_ptr<ConsoleChannel>> attach(std::string_view vm, ConsoleSink) override;

private:
    VmInventory& m_inventory;
    AgentInstalled m_agent_installed;
};

// Checks shared by every backend: the VM exists and runs.
ApiResult<void> check_console_target(VmInventory&, std::string_view vm);

}
