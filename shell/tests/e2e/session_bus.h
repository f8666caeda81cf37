#pragma once

#include "shell_process.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellmoor::e2e {

// A private D-Bus session bus with a real StatusNotifier watcher on it and
// a host registered with it, as a desktop's panel provides, and calls on
// it through gdbus.
class SessionBus {
public:
    explicit SessionBus(const std::filesystem::path& scratch);
    ~SessionBus();

    // Whether the bus runs, the watcher owns its name and took the host.
    bool ready() const { return m_ready; }
    // For DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return m_address; }

    // Runs `gdbus call` on this bus: the destination, object path, method
    // and its arguments in gdbus's text form. The printed answer, or nothing
    // when the call failed.
    std::optional<std::string> call(const std::string& destination, const std::string& path, const std::string& method,
        const std::vector<std::string>& args = {}) const;

    // The items the watcher holds, each as a bus name and an object path.
    struct Item {
        std::string service;
        std::string path;
    };
    std::vector<Item> registered_items() const;
    // A property of an item, as gdbus prints its value.
    std::optional<std::string> item_property(const Item& item, const std::string& name) const;

private:
    std::filesystem::path m_scratch;
    std::string m_address;
    std::unique_ptr<ShellProcess> m_daemon;
    std::unique_ptr<ShellProcess> m_watcher;
    bool m_ready = false;
};

// The ids of the menu items under their labels, from the printed answer of
// com.canonical.dbusmenu.GetLayout.
std::optional<int> menu_item_id(const std::string& layout, const std::string& label);

}
