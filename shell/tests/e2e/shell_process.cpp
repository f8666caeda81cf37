/*
 * Starts a program under test as a child process whose HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR
 * point into a scratch folder, then lets a test wait for it, stop it and read back its captured
 * standard error. The X11 helpers find a window of that child by its process id and exact title
 * through xdotool. They then read the window's geometry from xdotool's shell-style output, one
 * pixel through Xlib, or its icon sizes through xprop, and report failure as an empty optional or
 * an empty list. wait_exit and terminate set the stored pid to -1 once they reap the child, so the
 * destructor's terminate does nothing for a child already waited for.
 */
#include "shell_process.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vellmoor::e2e {

namespace fs = std::filesystem;

ShellProcess::ShellProcess(const std::string& program, std::vector<std::string> args, const fs::path& scratch, const std::string& stderr_name,
    std::vector<std::string> environment)
{
    // Creates the folders the child's environment will point at; the runtime folder's permissions
    // are replaced with owner-only access.
    fs::create_directories(scratch / "home" / "Desktop");
    fs::create_directories(scratch / "config");
    fs::create_directories(scratch / "run");
    fs::permissions(scratch / "run", fs::perms::owner_all);
    m_stderr = scratch / stderr_name;

    std::vector<std::string> env;
    // Copies the inherited environment but drops the three folder variables set below,
    // WAYLAND_DISPLAY, and any entry whose NAME= prefix matches an entry of `environment`, so each
    // of those names appears only once in the child's environment.
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        if (text.starts_with("HOME=") || text.starts_with("XDG_CONFIG_HOME=") || text.starts_with("XDG_RUNTIME_DIR=") || text.starts_with("WAYLAND_DISPLAY="))
            continue;
        bool replaced = false;
        // The prefix keeps the '=', so a given "GDK_BACKEND=x11" replaces an inherited
        // "GDK_BACKEND=wayland" but not "GDK_BACKEND_EXTRA=1".
        for (const auto& given : environment)
            replaced = replaced || text.starts_with(given.substr(0, given.find('=') + 1));
        if (replaced)
            continue;
        env.push_back(text);
    }
    // The scratch folders come after the filtered copy, and the caller's entries come last.
    env.push_back("HOME=" + (scratch / "home").string());
    env.push_back("XDG_CONFIG_HOME=" + (scratch / "config").string());
    env.push_back("XDG_RUNTIME_DIR=" + (scratch / "run").string());
    env.insert(env.end(), environment.begin(), environment.end());

    // envp and argv hold pointers into the strings of env and args, which stay alive until the
    // constructor returns and so outlive posix_spawn.
    std::vector<char*> envp;
    for (auto& text : env)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    // The program path doubles as argv[0].
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard error goes to a newly created or truncated file in the scratch folder
    // and its standard output to /dev/null; the parent's own descriptors are untouched.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_stderr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // On failure m_pid stays -1, which started() reports and which makes wait_exit and terminate
    // return at once.
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

ShellProcess::~ShellProcess()
{
    terminate();
}

void ShellProcess::terminate()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // The child gets five seconds to end after SIGTERM. On success wait_exit has already reaped it
    // and cleared m_pid; otherwise SIGKILL and a blocking waitpid reap it.
    if (!wait_exit(std::chrono::seconds(5))) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

std::optional<int> ShellProcess::wait_exit(std::chrono::milliseconds limit)
{
    if (m_pid <= 0)
        return std::nullopt;
    // Polls with WNOHANG every 20 ms rather than blocking, so the limit can be honoured.
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_pid = -1;
            // A child ended by a signal reports 128 plus the signal number, as a shell does:
            // SIGTERM (15) gives 143.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string ShellProcess::stderr_text() const
{
    std::ostringstream text;
    // Reads the whole file afresh on each call, so the result shows whatever the child has written
    // so far.
    text << std::ifstream(m_stderr).rdbuf();
    return text.str();
}

namespace {

// GTK stamps each top-level window with its process id (_NET_WM_PID).
std::string window_search(const ShellProcess& process, const std::string& title)
{
    // The title is anchored with ^ and $ so that xdotool's pattern match accepts only that exact
    // title; the single quotes keep it as one shell word.
    return "xdotool search --onlyvisible --pid " + std::to_string(process.pid()) + " --name '^" + title + "$'";
}

}

std::optional<WindowGeometry> x11_window_geometry(const ShellProcess& process, const std::string& title)
{
    // xdotool prints the geometry as shell assignments.
    std::string command = window_search(process, title) + " getwindowgeometry --shell 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    // Output lines such as "WIDTH=365" fill the matching field.
    WindowGeometry geometry;
    int fields = 0;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text = line;
        // Every line is checked against all four keys and each match bumps `fields`. The result is
        // returned only when at least four key lines were seen.
        auto value = [&](const char* key, int& out) {
            std::string prefix = std::string(key) + "=";
            if (text.rfind(prefix, 0) == 0) {
                out = std::atoi(text.c_str() + prefix.size());
                ++fields;
            }
        };
        value("X", geometry.x);
        value("Y", geometry.y);
        value("WIDTH", geometry.width);
        value("HEIGHT", geometry.height);
    }
    ::pclose(pipe);
    if (fields < 4)
        return std::nullopt;
    return geometry;
}

std::optional<std::uint32_t> x11_window_pixel(const ShellProcess& process, const std::string& title, int x, int y)
{
    FILE* pipe = ::popen((window_search(process, title) + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return std::nullopt;
    unsigned long id = 0;
    // Only the first window id that xdotool prints is used.
    bool found = std::fscanf(pipe, "%lu", &id) == 1;
    ::pclose(pipe);
    if (!found)
        return std::nullopt;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    // A window that went away, or a point outside it, is an X error; Xlib's
    // default handler would end the test program.
    auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // Reads a 1x1 image at (x, y) of that window. XSync makes any error arrive while the ignoring
    // handler is still installed, before the previous handler is put back.
    XImage* image = XGetImage(display, id, x, y, 1, 1, AllPlanes, ZPixmap);
    XSync(display, False);
    XSetErrorHandler(previous);
    std::optional<std::uint32_t> colour;
    if (image) {
        // Keeps the low 24 bits of the pixel value as the colour.
        colour = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xffffff);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return colour;
}

std::vector<IconSize> x11_window_icon_sizes(const ShellProcess& process, const std::string& title)
{
    // xprop draws each icon of _NET_WM_ICON under a heading "Icon (W x H):".
    std::string command = "for id in $(" + window_search(process, title) + " 2>/dev/null); do xprop -id \"$id\" _NET_WM_ICON; done"
        " | grep -o 'Icon ([0-9]* x [0-9]*)'";
    // The pipeline runs xprop on every matching window and keeps only the headings. For example,
    // the line "Icon (16 x 16)" becomes {16, 16}, and lines that do not parse are skipped.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::vector<IconSize> sizes;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        IconSize size;
        if (std::sscanf(line, "Icon (%d x %d)", &size.width, &size.height) == 2)
            sizes.push_back(size);
    }
    ::pclose(pipe);
    return sizes;
}

}
