// The shell against another desktop program its users would otherwise open,
// side by side on one X server: how long each takes from exec to its first
// window frame, and how much memory each holds once it shows its main view.
//
// Timing, read from the X server (no window manager, so nothing else
// draws):
// - window frame: the program's top-level window is mapped and at least
//   half of a grid of points inside it no longer shows what the screen
//   showed before the start;
// - splash content (the shell only): the splash page's card colour appears
//   on the window's middle line (the shell paints a likeness of the page
//   itself until the page has painted, so this is normally its first
//   frame);
// - main view: for the shell, the console has replaced the splash page (the
//   card colour has left the middle line); for the other program, its
//   window frame.
// Memory: the proportional set size (smaps_rollup) summed over the program
// and every process below it, 10 s after its main view shows.
//
// Usage: side_by_side_bench <runs> -- <shell command...> -- <other title> <other command...>
// The shell's window is titled "Vellmoor". Figures only; the exit code is
// non-zero only when a program could not be measured at all.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

constexpr unsigned long kSplashCard = 0x16161a;
constexpr auto kSettle = seconds(10);
constexpr auto kGiveUp = seconds(60);

struct Program {
    std::string name;
    std::string title;
    std::vector<std::string> command;
    bool is_shell = false;
};

struct Measurement {
    double frame_ms = 0;
    std::optional<double> splash_ms;
    double main_view_ms = 0;
    double pss_mb = 0;
    std::map<std::string, double> pss_by_process;
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

std::optional<Window> find_window(Display* display, Window parent, const std::string& title)
{
    Window root_return = 0, parent_return = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count))
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (title == name)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

std::optional<Rect> window_rect(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return Rect { x, y, attributes.width, attributes.height };
}

XImage* grab(Display* display)
{
    int screen = DefaultScreen(display);
    return XGetImage(display, DefaultRootWindow(display), 0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen), AllPlanes, ZPixmap);
}

// The part of the screen under `rect`; pixels are then read relative to it.
XImage* grab(Display* display, const Rect& rect)
{
    int screen = DefaultScreen(display);
    int width = std::min(rect.width, DisplayWidth(display, screen) - rect.x);
    int height = std::min(rect.height, DisplayHeight(display, screen) - rect.y);
    if (rect.x < 0 || rect.y < 0 || width <= 0 || height <= 0)
        return nullptr;
    return XGetImage(display, DefaultRootWindow(display), rect.x, rect.y, width, height, AllPlanes, ZPixmap);
}

unsigned long pixel(XImage* image, int x, int y)
{
    x = std::clamp(x, 0, image->width - 1);
    y = std::clamp(y, 0, image->height - 1);
    return XGetPixel(image, x, y) & 0xffffff;
}

// Whether at least half of a 12 × 12 grid inside `rect` differs from
// `before` (the whole screen); `now` holds only the part under `rect`.
bool frame_painted(XImage* now, XImage* before, const Rect& rect)
{
    int changed = 0, total = 0;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) {
            int x = rect.x + rect.width * (2 * i + 1) / 24;
            int y = rect.y + rect.height * (2 * j + 1) / 24;
            ++total;
            changed += pixel(now, x - rect.x, y - rect.y) != pixel(before, x, y);
        }
    return changed * 2 >= total;
}

bool middle_line_has(XImage* image, const Rect& rect, unsigned long colour)
{
    int y = std::min(rect.height / 2, image->height - 1);
    for (int x = 0; x < image->width; ++x)
        if (pixel(image, x, y) == colour)
            return true;
    return false;
}

std::vector<pid_t> process_tree(pid_t top)
{
    std::map<pid_t, std::vector<pid_t>> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0])))
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        auto close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 2));
        char state;
        pid_t parent;
        if (rest >> state >> parent)
            children[parent].push_back(std::stoi(name));
    }
    std::vector<pid_t> tree { top };
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (pid_t child : children[tree[i]])
            tree.push_back(child);
    return tree;
}

std::string process_name(pid_t pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

double pss_mb(pid_t pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line))
        if (line.starts_with("Pss:"))
            return std::stod(line.substr(4)) / 1024.0;
    return 0;
}

pid_t spawn(const std::vector<std::string>& command, const fs::path& home)
{
    // A runtime folder of its own: another copy of the shell running on this
    // machine must not take the start over as its second launch.
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
        std::string log = (home / "output.log").string();
        FILE* out = std::freopen(log.c_str(), "w", stderr);
        if (out)
            ::dup2(::fileno(out), STDOUT_FILENO);
        std::vector<char*> args;
        for (const auto& arg : command)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        std::_Exit(127);
    }
    return pid;
}

void stop(pid_t pid)
{
    ::kill(-pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(milliseconds(100));
    }
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

std::optional<Measurement> measure(Display* display, const Program& program, const fs::path& home)
{
    fs::remove_all(home);
    // The previous program's window must be gone from the screen.
    XSync(display, False);
    std::this_thread::sleep_for(milliseconds(500));
    XImage* before = grab(display);
    auto start = steady_clock::now();
    auto since_start = [&] { return duration<double, std::milli>(steady_clock::now() - start).count(); };
    pid_t pid = spawn(program.command, home);

    Measurement result;
    std::optional<Window> window;
    bool framed = false;
    bool splash_seen = false;
    // When the card left the middle line; the epoch while it is there.
    steady_clock::time_point card_gone_since {};
    std::optional<double> main_view;
    while (!main_view && steady_clock::now() - start < kGiveUp) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            break;
        if (!window)
            window = find_window(display, DefaultRootWindow(display), program.title);
        if (window) {
            auto rect = window_rect(display, *window);
            XImage* now = rect ? grab(display, *rect) : nullptr;
            if (now) {
                double at = since_start();
                if (!framed && frame_painted(now, before, *rect)) {
                    framed = true;
                    result.frame_ms = at;
                    if (!program.is_shell)
                        main_view = at;
                }
                if (program.is_shell && framed) {
                    bool card = middle_line_has(now, *rect, kSplashCard);
                    if (card && !splash_seen) {
                        splash_seen = true;
                        result.splash_ms = at;
                    }
                    if (splash_seen && !card) {
                        if (card_gone_since == steady_clock::time_point {})
                            card_gone_since = steady_clock::now();
                        else if (steady_clock::now() - card_gone_since > milliseconds(500))
                            main_view = at;
                    } else {
                        card_gone_since = {};
                    }
                }
                XDestroyImage(now);
            }
        }
        std::this_thread::sleep_for(milliseconds(program.is_shell && framed ? 20 : 4));
    }
    XDestroyImage(before);
    if (!main_view) {
        std::ifstream log(home / "output.log");
        std::string output((std::istreambuf_iterator<char>(log)), {});
        std::fprintf(stderr, "%s: the main view did not show (window %s, frame %s, splash %s); its output:\n%s\n", program.name.c_str(),
            window ? "mapped" : "not mapped", framed ? "painted" : "not painted", splash_seen ? "seen" : "not seen", output.c_str());
        stop(pid);
        return std::nullopt;
    }
    result.main_view_ms = *main_view;
    std::this_thread::sleep_for(kSettle);
    for (pid_t member : process_tree(pid)) {
        double mb = pss_mb(member);
        result.pss_mb += mb;
        result.pss_by_process[process_name(member)] += mb;
    }
    stop(pid);
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void print(const Program& program, const std::vector<Measurement>& runs)
{
    std::vector<double> frame, splash, view, pss;
    for (const auto& run : runs) {
        frame.push_back(run.frame_ms);
        if (run.splash_ms)
            splash.push_back(*run.splash_ms);
        view.push_back(run.main_view_ms);
        pss.push_back(run.pss_mb);
    }
    std::printf("%s: window frame %.0f ms", program.name.c_str(), median(frame));
    if (!splash.empty())
        std::printf(", splash content %.0f ms", median(splash));
    std::printf(", main view %.0f ms, PSS %.1f MB (", median(view), median(pss));
    const char* separator = "";
    for (const auto& [name, mb] : runs.back().pss_by_process) {
        std::printf("%s%s %.1f", separator, name.c_str(), mb);
        separator = ", ";
    }
    std::printf(")\n");
}

}

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    auto first = std::find(args.begin(), args.end(), "--");
    auto second = first == args.end() ? args.end() : std::find(first + 1, args.end(), "--");
    if (args.empty() || first == args.end() || second == args.end() || std::distance(second, args.end()) < 3) {
        std::fprintf(stderr, "usage: side_by_side_bench <runs> -- <shell command...> -- <other title> <other command...>\n");
        return 2;
    }
    int runs = std::max(1, std::atoi(args[0].c_str()));
    Program shell { "vellmoor", "Vellmoor", { first + 1, second }, true };
    Program other { "", *(second + 1), { second + 2, args.end() }, false };
    other.name = fs::path(other.command.front()).filename();

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "side_by_side_bench: no X display\n");
        return 1;
    }
    // Windows come and go while the tree is read; a window gone between two
    // requests is simply not the one looked for.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    auto scratch = fs::temp_directory_path() / ("vellmoor-side-by-side-" + std::to_string(::getpid()));
    std::vector<Measurement> shell_runs, other_runs;
    // Alternating, so that a busy moment of the machine touches both.
    for (int run = 0; run < runs; ++run) {
        for (auto* program : { &other, &shell }) {
            auto measured = measure(display, *program, scratch / program->name);
            if (!measured)
                continue;
            (program->is_shell ? shell_runs : other_runs).push_back(*measured);
            std::printf("run %d %s: frame %.0f ms, main view %.0f ms, PSS %.1f MB\n", run + 1, program->name.c_str(), measured->frame_ms,
                measured->main_view_ms, measured->pss_mb);
        }
    }
    fs::remove_all(scratch);
    XCloseDisplay(display);
    if (shell_runs.empty() || other_runs.empty())
        return 1;
    print(shell, shell_runs);
    print(other, other_runs);

    auto medians = [](const std::vector<Measurement>& measured, auto field) {
        std::vector<double> values;
        for (const auto& run : measured)
            values.push_back(field(run));
        return median(values);
    };
    double other_window = medians(other_runs, [](const Measurement& m) { return m.frame_ms; });
    double other_pss = medians(other_runs, [](const Measurement& m) { return m.pss_mb; });
    std::printf("ratio start (window frame / %s's window): %.2f\n", other.name.c_str(),
        medians(shell_runs, [](const Measurement& m) { return m.frame_ms; }) / other_window);
    std::printf("ratio start (splash content / %s's window): %.2f\n", other.name.c_str(),
        medians(shell_runs, [](const Measurement& m) { return m.splash_ms.value_or(0); }) / other_window);
    std::printf("ratio memory (PSS / %s's PSS): %.2f\n", other.name.c_str(), medians(shell_runs, [](const Measurement& m) { return m.pss_mb; }) / other_pss);
    return 0;
}
