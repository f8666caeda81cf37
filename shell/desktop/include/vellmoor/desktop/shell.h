#pragma once

#include "vellmoor/desktop/api_probe.h"
#include "vellmoor/desktop/tray_refresh.h"
#include "vellmoor/desktop/window_state.h"
#include "webshell/app.h"
#include "webshell/backend.h"
#include "webshell/spawner.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vellmoor::desktop {

struct ShellOptions {
    // The process arguments, the program path included.
    std::vector<std::string> args;
    std::filesystem::path state_folder;
    ApiProbe probe = api_alive;
    // How the tray refresh loop reads the VM list.
    VmListFetch fetch_vm_list = vm_list_over_http();
    // The private folder of the single-instance socket; empty for the
    // per-user runtime folder.
    std::filesystem::path instance_folder;
    // Ends the process at once, when "Quit Vellmoor" cannot reach the event
    // loop.
    std::function<void(int code)> end_process = [](int code) {
        std::fflush(nullptr);
        std::_Exit(code);
    };
};

// Declares the whole application on a builder, in start-up order: plugins,
// managed state, native commands, the setup routine and the window-event
// handler. Every thread the application starts (the tray refresh loop, the
// API watchdog, the single-instance listener, the initial auto-snap, the
// cold-start navigation, each close-and-save) goes through `spawner`, which
// must outlive them.
void declare_application(webshell::AppBuilder& builder, const ShellOptions& options, webshell::Spawner& spawner);

// The process entry: installs the failure hook, builds the application on
// `backend` (the program's `main` picks it) and runs it until "Quit".
// Returns the exit code, once every thread it started has ended. `customise` sees the declared application before
// it is built; the program passes nothing, test harnesses swap in their own
// pages.
int run(int argc, char** argv, const webshell::Backend& backend, const std::function<void(webshell::AppBuilder&)>& customise = {});

}
