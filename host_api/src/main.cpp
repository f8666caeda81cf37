#include "app/app.h"
#include "cli/options.h"
#include "core/log_line.h"
#include "server/server.h"
#include "vellmoor/assets/asset_table.h"

#include <iostream>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    using namespace vellmoor::host_api;
    std::vector<std::string_view> args(argv + 1, argv + argc);
    auto command = parse_command_line(args);
    if (!command) {
        write_line_to_stderr("ambrel-onprem-host-api: " + command.error());
        return 2;
    }
    if (command->action == CliAction::Help) {
        std::cout << usage_text();
        return 0;
    }
    if (command->action == CliAction::Version) {
        std::cout << version_text();
        return 0;
    }

    // Before any thread exists, so that every thread leaves these signals
    // to the main thread's orderly shutdown.
    block_shutdown_signals();
    auto app = App::create(command->options, vellmoor::assets::embedded_assets());
    if (!app) {
        write_line_to_stderr("ambrel-onprem-host-api: " + app.error());
        return 1;
    }
    (*app)->run(true);
    return 0;
}
