#pragma once

#include "host/power_supply.h"
#include "vellmoor/config/contract.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellmoor::host_api {

struct Options {
    std::string listen_host = std::string(config::kHostApiAddress);
    std::uint16_t listen_port = config::kHostApiPort;
    bool allow_remote = false;
    // The main connection first; the others add their domains while they
    // are reachable (see Hypervisor).
    std::vector<std::string> libvirt_uris = { "qemu:///system", "qemu:///session" };
    bool demo = false;
    std::filesystem::path state_dir; // empty: the XDG state directory
    int sample_interval_s = 60;
    // Extra generated domains on top of the demo fleet, for load tests.
    int demo_extra_domains = 0;
    // How the power health grades running on battery.
    PowerExpectation power_expectation = PowerExpectation::StaysPlugged;
};

enum class CliAction {
    Run,
    Help,
    Version,
};

struct CommandLine {
    CliAction action = CliAction::Run;
    Options options;
};

// Parses the arguments after the program name. Errors are one line for the
// operator, without the usage text.
std::expected<CommandLine, std::string> parse_command_line(std::span<const std::string_view> args);
std::string usage_text();
std::string version_text();

bool is_loopback_address(std::string_view host);

// "$XDG_STATE_HOME/<name>" or "$HOME/.local/state/<name>"; the demo keeps
// its own directory so that it never mixes with a real host's state.
std::filesystem::path default_state_dir(bool demo, const char* xdg_state_home, const char* home);

// "$XDG_CONFIG_HOME/vellmoor" or "$HOME/.config/vellmoor": the operator's
// settings of a real host (the memory policy's prefs.json, host-api.json).
std::filesystem::path default_config_dir(const char* xdg_config_home, const char* home);

}
