#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vellmoor::e2e {

// A shell program started for one test, with its own HOME, config and
// runtime folders, and its standard error kept in a file (`stderr_name` in
// the scratch folder; a second start in the same folders names another).
// `environment` adds NAME=value entries to the inherited environment, in
// place of inherited entries of the same names.
class ShellProcess {
public:
    ShellProcess(const std::string& program, std::vector<std::string> args, const std::filesystem::path& scratch,
        const std::string& stderr_name = "stderr.log", std::vector<std::string> environment = {});
    ~ShellProcess();
    ShellProcess(const ShellProcess&) = delete;
    ShellProcess& operator=(const ShellProcess&) = delete;

    bool started() const { return m_pid > 0; }
    std::string stderr_text() const;
    // Waits for the process to end; its exit code, or nothing on time-out.
    std::optional<int> wait_exit(std::chrono::milliseconds limit);
    void terminate();
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    std::filesystem::path m_stderr;
};

// The geometry of the top-level window titled `title` that `process`
// shows, as the X server sees it. Other suites put windows of the same
// title on the same display at the same time, so the title alone is not
// enough.
struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowGeometry&) const = default;
};
std::optional<WindowGeometry> x11_window_geometry(const ShellProcess& process, const std::string& title);

// The colour (0xRRGGBB) the X server holds for the pixel at `x`, `y` inside
// the window titled `title` of `process`; nothing when there is no such
// window or point.
std::optional<std::uint32_t> x11_window_pixel(const ShellProcess& process, const std::string& title, int x, int y);

// The sizes of the icons the window titled `title` of `process` gives the desktop
// (_NET_WM_ICON), in the order it lists them.
struct IconSize {
    int width = 0;
    int height = 0;
    bool operator==(const IconSize&) const = default;
};
std::vector<IconSize> x11_window_icon_sizes(const ShellProcess& process, const std::string& title);

}
