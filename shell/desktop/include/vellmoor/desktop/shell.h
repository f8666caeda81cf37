#pragma once

#include "vellmoor/desktop/background_loops.h"
#include "vellmoor/desktop/api_probe.h"
#include "vellmoor/desktop/tray_refresh.h"
#include "vellmoor/desktop/window_state.h"
#include "webshell/app.h"
#include "webshell/backend.h"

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
    // Off in tests that drive the loops' state machines themselves.
    bool start_loops = true;
    // How the tray refresh loop reads the VM list; empty for the host API
    // over HTTP.
    VmListFetch fetch_vm_list;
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
// handler. `loops` must outlive the application.
void declare_application(webshell::AppBuilder& builder, const ShellOptions& options, BackgroundLoops& loops);

// The process entry: installs the failure hook, builds the application on
// `backend` (the program's `main` picks it) and runs it until "Quit".
// Returns the exit code. `customise` sees the declared application before
// it is built; the program passes nothing, test harnesses swap in their own
// pages.
int run(int argc, char** argv, const webshell::Backend& backend, const std::function<void(webshell::AppBuilder&)>& customise = {});

}
