#pragma once

#include "core/api_error.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vellmoor::host_api {

struct BootState {
    bool linger = false;
    bool unit_enabled = false;
    bool enabled() const { return linger && unit_enabled; }
};

inline constexpr std::string_view kHostApiUnit = "ambrel-onprem-host-api.service";

// Whether the API (and with it the VMs it autostarts) comes up when the
// host boots: the user unit is enabled and the user lingers.
class BootControl {
public:
    virtual ~BootControl() = default;
    virtual BootState state() = 0;
    virtual ApiResult<void> set(bool enabled) = 0;
};

using CommandRunner = std::function<std::pair<int, std::string>(const std::vector<std::string>&)>;

// The real host: systemctl and loginctl, run with fixed argument lists.
std::unique_ptr<BootControl> make_systemd_boot_control(std::string user, CommandRunner = {});
// The demo: the same state kept in a file, so that nothing on the machine
// running the demo is changed.
std::unique_ptr<BootControl> make_demo_boot_control(std::filesystem::path file);

}
