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

// What a click on a tray menu entry asks for.
enum class TrayCommand {
    Show,     // surface window "main" and dock it
    OpenPage, // open a console page
    Quit,
};

// The fixed entries of the tray menu: the one table that `build_menu`
// writes them from and `parse_menu_id` reads their ids with.
struct TrayMenuEntry {
    std::string_view id;
    std::string_view text;
    TrayCommand command;
    std::string_view page; // OpenPage: the console path
};
inline constexpr TrayMenuEntry kTrayMenuEntries[] = {
    { "show", "Open Vellmoor", TrayCommand::Show, {} },
    { "page:vms", "VMs", TrayCommand::OpenPage, "/" },
    { "page:networking", "Networking", TrayCommand::OpenPage, "/networking/" },
    { "page:templates", "Templates", TrayCommand::OpenPage, "/templates/" },
    { "page:new", "New VM", TrayCommand::OpenPage, "/new/" },
    { "quit", "Quit Vellmoor", TrayCommand::Quit, {} },
};
// The one item of an empty submenu; it opens the New VM page.
inline constexpr std::string_view kEmptySubmenuId = "none";
// A VM's item is this and its name; it opens the VM's page.
inline constexpr std::string_view kVmIdPrefix = "vm:";

// A tray menu click, read from the clicked item's id.
struct TrayMenuChoice {
    TrayCommand command;
    std::string page; // OpenPage: the console path
    bool operator==(const TrayMenuChoice&) const = default;
};

// The choice an item id stands for; nothing for an id the menu never
// writes.
std::optional<TrayMenuChoice> parse_menu_id(std::string_view id);

// The tray's quick menu for a VM list.
webshell::Menu build_menu(const std::vector<VmListItem>& list);

}
