#pragma once

#include "console/console_backend.h"

#include <string>
#include <string_view>

namespace vellmoor::host_api {

class VmInventory;

// DEMO SOURCE. A simulated serial console, because the demo's test driver
// has none: the attach banner, a login prompt, a password prompt, then a
// shell prompt that echoes each entered line back. Pure: input in, output
// out.
class DemoConsole {
public:
    DemoConsole(std::string vm, std::string os_line);

    // What the console prints once attached, after the banner.
    std::string greeting() const;
    std::string input(std::string_view bytes);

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
};

// Attaches demo consoles to running demo VMs.
class DemoConsoleBackend final : public ConsoleBackend {
public:
    explicit DemoConsoleBackend(VmInventory&);
    ApiResult<std::unique_ptr<ConsoleChannel>> attach(std::string_view vm, ConsoleSink) override;

private:
    VmInventory& m_inventory;
};

// Checks shared by every backend: the VM exists and runs.
ApiResult<void> check_console_target(VmInventory&, std::string_view vm);

}
