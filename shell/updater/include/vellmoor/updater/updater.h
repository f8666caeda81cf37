#pragma once

#include "vellmoor/updater/update_check_machine.h"
#include "vellmoor/updater/update_installer.h"
#include "webshell/app.h"

#include <stop_token>

namespace vellmoor::updater {

inline constexpr std::string_view kUpdateAvailableEvent = "updater:update-available";
inline constexpr std::string_view kInstallCommand = "updater_install_and_restart";
inline constexpr std::string_view kNoUpdateText = "No update available";

// Declares the updater on the application: its settings, the command
// `updater_install_and_restart`, and the "plugin:updater|..." built-ins.
void declare_updater(webshell::AppBuilder& builder, UpdaterSettings settings);

// The update installer of a running application; fails when the build
// carries no usable endpoint or key.
webshell::Result<UpdateInstaller> updater(const webshell::App& app);

// One check, as the loop sees it.
CheckOutcome check_for_update(const webshell::App& app, std::stop_token stop = {});

// One check: a line on standard error when it cannot be made, the
// "updater:update-available" event when there is an update.
void check_and_notify(webshell::App& app, std::stop_token stop = {});

// Starts the update check thread and returns at once.
void start_check_loop(const webshell::AppHandle& app);

}
