#pragma once

#include "webshell/menu.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellmoor::desktop {

// One entry of the host API's VM list, as the shell reads it.
struct VmListItem {
    std::string name;
    std::string state;
    bool is_template = false;
    bool operator==(const VmListItem&) const = default;
};

// Decodes the body of "GET /api/vms": a JSON array of objects that each
// carry a text `name`, a text `state` and a boolean `is_template` (other
// keys are ignored). Anything else gives nothing.
std::optional<std::vector<VmListItem>> decode_vm_list(std::string_view body);

// What a menu was built from: the (name, state) pairs, sorted by name and
// then by state. `is_template` is left out on purpose; a change of it alone
// shows at the next forced rebuild.
using VmListSummary = std::vector<std::pair<std::string, std::string>>;
VmListSummary summarise(const std::vector<VmListItem>& list);

// The coloured mark in front of a VM's name.
std::string_view state_mark(std::string_view state);

// The console page of a VM: "/vm/?name=" and the name percent-encoded, so
// that a name holding "&", "#", "+" or "%" still opens its own page.
std::string vm_page_path(std::string_view name);

// Every byte but the unreserved characters (letters, digits, "-", ".", "_",
// "~") as %XX.
std::string percent_encode(std::string_view text);

// A submenu listing `entries` (running ones first, then by name), titled
// with the running count, or holding one "none" item when it is empty.
webshell::Submenu build_vm_submenu(std::string_view title, std::vector<const VmListItem*> entries, std::string_view empty_text);

// The tray's quick menu for a VM list.
webshell::Menu build_menu(const std::vector<VmListItem>& list);

}
