/*
 * Brings up a private session bus for the tray tests. It runs dbus-daemon on a socket in the
 * scratch folder, then status-notifier-watcher on that bus, and registers a host with the watcher.
 * Every bus query runs the gdbus tool through a shell, and its printed answer is parsed with
 * regular expressions. The constructor first waits for the socket file, then for the watcher to
 * own its name, each for up to 200 tries 25 ms apart. The destructor stops the watcher before the
 * daemon it talks to.
 */
#include "session_bus.h"

#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

namespace vellmoor::e2e {

namespace fs = std::filesystem;

namespace {

// Quotes one argument for the shell that popen runs.
std::string quoted(const std::string& text)
{
    // Wraps the text in single quotes, inside which the shell treats every character literally. An
    // embedded quote closes the quoting, adds an escaped quote and reopens it, so it's becomes
    // 'it'\''s'.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Drops the command's stderr and returns all of its stdout, but only when the exit status is zero.
// A command that cannot start or that fails gives nothing, which call passes on as a failed call.
std::optional<std::string> run(const std::string& command)
{
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    int status = ::pclose(pipe);
    if (status != 0)
        return std::nullopt;
    return output;
}

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

}

SessionBus::SessionBus(const fs::path& scratch)
    : m_scratch(scratch / "bus")
{
    using namespace std::chrono_literals;
    fs::create_directories(m_scratch);
    fs::path socket = m_scratch / "socket";
    m_address = "unix:path=" + socket.string();
    // The daemon listens on a socket inside this folder, so the address reaches only this bus.
    // --nofork keeps the daemon as the process started here.
    m_daemon = std::make_unique<ShellProcess>("/usr/bin/dbus-daemon", std::vector<std::string> { "--session", "--nofork", "--address=" + m_address },
        scratch, "dbus-daemon.log");
    for (int i = 0; i < 200 && !fs::exists(socket); ++i)
        std::this_thread::sleep_for(25ms);
    // No socket means the daemon never came up: m_ready stays false and no watcher is started.
    if (!fs::exists(socket))
        return;
    m_watcher = std::make_unique<ShellProcess>("/usr/bin/status-notifier-watcher", std::vector<std::string> {}, scratch, "watcher.log",
        std::vector<std::string> { "DBUS_SESSION_BUS_ADDRESS=" + m_address });
    // gdbus prints the boolean answer as text, so the check looks for "true" in it.
    for (int i = 0; i < 200 && !m_ready; ++i) {
        auto owned = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", { kWatcher });
        m_ready = owned && owned->find("true") != std::string::npos;
        if (!m_ready)
            std::this_thread::sleep_for(25ms);
    }
    // Items register only while a host (a panel) is there to show them.
    m_ready = m_ready && call(kWatcher, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher.RegisterStatusNotifierHost", { "org.kde.StatusNotifierHost-e2e" });
}

SessionBus::~SessionBus()
{
    m_watcher.reset();
    m_daemon.reset();
}

std::optional<std::string> SessionBus::call(const std::string& destination, const std::string& path, const std::string& method,
    const std::vector<std::string>& args) const
{
    std::string command = "gdbus call --address " + quoted(m_address) + " --dest " + quoted(destination) + " --object-path " + quoted(path)
        + " --method " + quoted(method) + " --";
    for (const auto& arg : args)
        command += " " + quoted(arg);
    return run(command);
}

// Reads the watcher's RegisteredSNIEntries property. Each (service, path) pair the pattern finds
// in the printed answer becomes one Item. A failed call gives an empty list.
std::vector<SessionBus::Item> SessionBus::registered_items() const
{
    auto answer = call(kWatcher, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get", { kWatcher, "RegisteredSNIEntries" });
    std::vector<Item> items;
    if (!answer)
        return items;
    // (<[('<service>', '<path>'), ...]>,)
    static const std::regex entry(R"(\('([^']+)', '([^']+)'\))");
    for (auto it = std::sregex_iterator(answer->begin(), answer->end(), entry); it != std::sregex_iterator(); ++it)
        items.push_back({ (*it)[1].str(), (*it)[2].str() });
    return items;
}

std::optional<std::string> SessionBus::item_property(const Item& item, const std::string& name) const
{
    return call(item.service, item.path, "org.freedesktop.DBus.Properties.Get", { "org.kde.StatusNotifierItem", name });
}

// Matches each "(id, {properties})" group whose braces contain no nested braces. It returns the id
// of the first group whose properties include 'label': <'label'> with the label matched in full.
// No match gives nothing.
std::optional<int> menu_item_id(const std::string& layout, const std::string& label)
{
    // ... (<id>, {... 'label': <'<label>'> ...}, ...
    static const std::regex item(R"(\((\d+), \{([^{}]*)\})");
    for (auto it = std::sregex_iterator(layout.begin(), layout.end(), item); it != std::sregex_iterator(); ++it) {
        if ((*it)[2].str().find("'label': <'" + label + "'>") != std::string::npos)
            return std::stoi((*it)[1].str());
    }
    return std::nullopt;
}

}
