// The real shell under an X server, against a stand-in host API on
// 127.0.0.1:8765.
#include "fake_host_api.h"
#include "session_bus.h"
#include "shell_process.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

using namespace vellmoor::e2e;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The Origin header carried by requests from the shell's local pages; is_splash_probe uses it to
// tell them apart from other requests.
constexpr const char* kLocalOrigin = "vellmoor://localhost";

// Each test gets its own scratch folder, named by process id and test name, and a server on the
// default port. The test starts the shell itself.
class ShellE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skips the test instead of failing it when there is no X display.
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display; `make test` starts Xvfb";
        m_scratch = fs::temp_directory_path() / ("vellmoor-e2e-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes leftovers from an earlier run with the same pid and test name, so the shell
        // starts with empty folders.
        fs::remove_all(m_scratch);
        ASSERT_TRUE(m_api.start()) << "127.0.0.1:8765 is taken; stop the host API that runs there";
    }

    // Stopping again is harmless for tests that stopped the server themselves. The scratch folder
    // is kept after a failure so its logs can be read.
    void TearDown() override
    {
        m_api.stop();
        if (!HasFailure())
            fs::remove_all(m_scratch);
    }

    // A probe is a read of /api/vms or / that carries the local Origin, which marks it as coming
    // from the splash page.
    static bool is_splash_probe(const FakeHostApi::Request& request)
    {
        return (request.path == "/api/vms" || request.path == "/") && request.origin == kLocalOrigin;
    }

    // Only a driver page polls /next-command, so such a request shows a driver page is running in
    // the window.
    static bool is_console(const FakeHostApi::Request& request) { return request.path == "/next-command"; }

    // Reads the window's geometry up to 100 times, 50 ms apart (about 5 s). It returns the last
    // reading, so a failed check shows where the window ended up.
    std::optional<WindowGeometry> wait_for_geometry(const ShellProcess& shell, const WindowGeometry& wanted)
    {
        std::optional<WindowGeometry> last;
        for (int i = 0; i < 100; ++i) {
            last = x11_window_geometry(shell, "Vellmoor");
            if (last == wanted)
                break;
            std::this_thread::sleep_for(50ms);
        }
        return last;
    }

    fs::path m_scratch;
    FakeHostApi m_api;
};

// Formats a geometry for failure messages; {0, 36, 365, 980} gives "0,36 365x980".
std::string describe(const std::optional<WindowGeometry>& geometry)
{
    if (!geometry)
        return "no window";
    return std::to_string(geometry->x) + "," + std::to_string(geometry->y) + " " + std::to_string(geometry->width) + "x" + std::to_string(geometry->height);
}

}

TEST_F(ShellE2E, SplashHandsOverAndTheWatchdogBringsItBackWhenTheApiStops)
{
    ShellProcess shell(VELLMOOR_BIN, {}, m_scratch);
    ASSERT_TRUE(shell.started());

    // Waits for the hand-over to a driver page; the shell's stderr is attached so that a shell
    // that never gets there shows why.
    ASSERT_TRUE(m_api.wait_for_request(is_console, 30s)) << shell.stderr_text();
    auto requests = m_api.requests();
    // Counts the splash probes logged before the first console poll, that is, what the splash page
    // checked before it handed over.
    int probe_requests_before_console = 0;
    for (const auto& request : requests) {
        if (is_console(request))
            break;
        if (is_splash_probe(request))
            ++probe_requests_before_console;
    }
    EXPECT_GE(probe_requests_before_console, 4) << "two good probe passes of two requests each before the hand-over";

    // The console is a remote page: built-ins are refused, the window
    // commands run.
    auto refused = m_api.call("plugin:window|is_maximized", nullptr, 10s);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->ok);
    EXPECT_EQ(refused->value, "Command plugin:window|is_maximized not allowed by ACL");
    auto snapped = m_api.call("window_is_snapped", nullptr, 10s);
    ASSERT_TRUE(snapped);
    EXPECT_TRUE(snapped->ok);

    // The watchdog needs about 14 s to give up on the API.
    m_api.stop();
    // Sleeping 17 s leaves about 3 s past the watchdog's limit. No one listens on the port
    // meanwhile, so the shell's requests fail.
    std::this_thread::sleep_for(17s);
    // Clears the log so the first request after the restart is the one the window sends.
    m_api.clear_requests();
    ASSERT_TRUE(m_api.start());
    // Any request matches; what matters is which one arrives first.
    auto first = m_api.wait_for_request([](const auto&) { return true; }, 10s);
    ASSERT_TRUE(first);
    EXPECT_TRUE(is_splash_probe(*first)) << "the splash page polls again: first request was " << first->path << " from " << first->origin;
    EXPECT_TRUE(m_api.wait_for_request(is_console, 20s)) << "the console comes back without a click";
}

TEST_F(ShellE2E, BuiltInsAnswerLocalPagesOnly)
{
    ShellProcess shell(VELLMOOR_E2E_SHELL, {}, m_scratch);
    ASSERT_TRUE(shell.started());

    // Here the call is answered on the local splash page itself, as page_url shows.
    auto local = m_api.call("plugin:window|is_maximized", nullptr, 30s);
    ASSERT_TRUE(local) << shell.stderr_text();
    EXPECT_TRUE(local->ok) << local->value;
    EXPECT_EQ(local->value, false);
    EXPECT_EQ(local->page_url, "vellmoor://localhost/splash.html");

    // A command the shell does not know gets "not found", which differs from the ACL refusal
    // checked below.
    auto unknown = m_api.call("window_toggle_center_top_snap", nullptr, 10s);
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->ok);
    EXPECT_EQ(unknown->value, "Command window_toggle_center_top_snap not found");

    // Moves the driver to a page of this server, so the same built-in call now comes from a remote
    // origin.
    m_api.send_page_to("http://127.0.0.1:8765/");
    auto remote = m_api.call("plugin:window|is_maximized", nullptr, 30s);
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->page_url, "http://127.0.0.1:8765/");
    EXPECT_FALSE(remote->ok);
    EXPECT_EQ(remote->value, "Command plugin:window|is_maximized not allowed by ACL");
}

TEST_F(ShellE2E, WindowDocksAtStartAndThePageTogglesTheRail)
{
    ShellProcess shell(VELLMOOR_BIN, {}, m_scratch);
    ASSERT_TRUE(shell.started());
    ASSERT_TRUE(m_api.wait_for_request(is_console, 30s)) << shell.stderr_text();

    // A 1920 x 1080 screen: the rail is 365 wide, 36 from the top and 64
    // from the bottom.
    const WindowGeometry docked { 0, 36, 365, 980 };
    // 980 is 1080 - 36 - 64. The window may take a few moves to settle, hence the wait.
    EXPECT_EQ(wait_for_geometry(shell, docked), docked) << describe(x11_window_geometry(shell, "Vellmoor"));
    // The rail code also logs when its start-up snap settled, and that line is checked too, not
    // only the geometry.
    EXPECT_NE(shell.stderr_text().find("[ambrel_window_rail] auto-snap settled on attempt"), std::string::npos);

    // The same command toggles: the first call leaves the rail, and the second docks the window
    // again.
    auto restore = m_api.call("window_toggle_rail_snap", nullptr, 10s);
    ASSERT_TRUE(restore);
    EXPECT_TRUE(restore->ok) << restore->value;
    // A 1280 x 820 window centred on 1920 x 1080 sits at (1920 - 1280) / 2 = 320 and (1080 - 820)
    // / 2 = 130.
    const WindowGeometry restored { 320, 130, 1280, 820 };
    EXPECT_EQ(wait_for_geometry(shell, restored), restored) << describe(x11_window_geometry(shell, "Vellmoor"));

    auto dock = m_api.call("window_toggle_rail_snap", nullptr, 10s);
    ASSERT_TRUE(dock);
    EXPECT_TRUE(dock->ok) << dock->value;
    EXPECT_EQ(wait_for_geometry(shell, docked), docked) << describe(x11_window_geometry(shell, "Vellmoor"));
}

TEST_F(ShellE2E, ASecondStartOpensItsPageInTheRunningInstanceAndEnds)
{
    ShellProcess first(VELLMOOR_BIN, {}, m_scratch);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(m_api.wait_for_request(is_console, 30s)) << first.stderr_text();
    // A read of /api/vms without an Origin comes from the shell itself, not from a page.
    auto tray_read = m_api.wait_for_request([](const FakeHostApi::Request& request) { return request.path == "/api/vms" && request.origin.empty(); }, 10s);
    EXPECT_TRUE(tray_read) << "the tray refresh loop reads the VM list (the splash page's reads carry its origin)";

    // Same user folders, so the same single-instance socket.
    ShellProcess second(VELLMOOR_BIN, { "--page", "/networking/" }, m_scratch, "second-stderr.log");
    ASSERT_TRUE(second.started());
    // The second process must pass its page on and exit with 0 within 10 s.
    EXPECT_EQ(second.wait_exit(10s), 0) << second.stderr_text();

    // The running instance loads /networking/ from this server.
    auto opened = m_api.wait_for_request([](const FakeHostApi::Request& request) { return request.path == "/networking/"; }, 10s);
    ASSERT_TRUE(opened) << first.stderr_text();
    EXPECT_EQ(opened->method, "GET");
    auto there = m_api.call("window_is_snapped", nullptr, 10s);
    ASSERT_TRUE(there) << first.stderr_text();
    EXPECT_EQ(there->page_url, "http://127.0.0.1:8765/networking/") << "the running instance's window shows the page";
    // wait_exit with 0 ms only checks; an empty answer is taken to mean the first process is still
    // running.
    EXPECT_EQ(first.wait_exit(0ms), std::nullopt) << "the running instance goes on";
}

// GDK scales by whole numbers only (GDK_SCALE), so the real backend is
// checked at scale 2 here; fractional scales are checked on the in-memory
// backend. The limits are logical pixels, and the X server sees them
// doubled.
TEST_F(ShellE2E, SizeLimitsApplyInLogicalPixelsAtScaleTwo)
{
    ShellProcess shell(VELLMOOR_E2E_SHELL, {}, m_scratch, "stderr.log", { "GDK_SCALE=2" });
    ASSERT_TRUE(shell.started());
    auto scale = m_api.call("plugin:window|scale_factor", nullptr, 30s);
    ASSERT_TRUE(scale) << shell.stderr_text();
    // scale_factor reports 2.0 under GDK_SCALE=2.
    EXPECT_EQ(scale->value, 2.0);

    // The start-up snap must be over before the window is changed.
    bool settled = false;
    // Checks up to 200 times, 50 ms apart (10 s), for the rail's auto-snap log line.
    for (int i = 0; i < 200 && !settled; ++i) {
        settled = shell.stderr_text().find("[ambrel_window_rail] auto-snap") != std::string::npos;
        if (!settled)
            std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(settled) << shell.stderr_text();

    // A maximum of 400 x 600 logical pixels.
    auto limit = m_api.call("plugin:window|set_max_size", { { "width", 400 }, { "height", 600 } }, 10s);
    ASSERT_TRUE(limit);
    EXPECT_TRUE(limit->ok) << limit->value;
    // Leaving the rail asks for 1280 x 820, which the maximum brings down.
    auto restore = m_api.call("window_toggle_rail_snap", nullptr, 10s);
    ASSERT_TRUE(restore);
    EXPECT_TRUE(restore->ok) << restore->value;

    std::optional<WindowGeometry> seen;
    // The X server should show 800 x 1200: the 1280 x 820 restore is cut to the 400 x 600 maximum,
    // which doubles at scale 2.
    for (int i = 0; i < 100; ++i) {
        seen = x11_window_geometry(shell, "Vellmoor");
        if (seen && seen->width == 800 && seen->height == 1200)
            break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->width, 800) << describe(seen);
    EXPECT_EQ(seen->height, 1200) << describe(seen);
    auto size = m_api.call("plugin:window|inner_size", nullptr, 10s);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->value, (nlohmann::json { { "width", 800 }, { "height", 1200 } })) << "read back in physical pixels";
}

TEST_F(ShellE2E, ASecondStartWithoutADisplayStillHandsOverItsPage)
{
    ShellProcess first(VELLMOOR_BIN, {}, m_scratch);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(m_api.wait_for_request(is_console, 30s)) << first.stderr_text();

    // An empty DISPLAY leaves the second process without a display, yet it shares the first one's
    // folders.
    ShellProcess second(VELLMOOR_BIN, { "--page", "/networking/" }, m_scratch, "second-stderr.log", { "DISPLAY=" });
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.wait_exit(10s), 0) << second.stderr_text();

    auto opened = m_api.wait_for_request([](const FakeHostApi::Request& request) { return request.path == "/networking/"; }, 10s);
    ASSERT_TRUE(opened) << first.stderr_text();
    auto there = m_api.call("window_is_snapped", nullptr, 10s);
    ASSERT_TRUE(there) << first.stderr_text();
    EXPECT_EQ(there->page_url, "http://127.0.0.1:8765/networking/");
}

TEST_F(ShellE2E, AStartWithoutADisplayAndNoInstanceEndsWithTheHint)
{
    ShellProcess alone(VELLMOOR_BIN, {}, m_scratch, "stderr.log", { "DISPLAY=" });
    ASSERT_TRUE(alone.started());
    // Exit code 1 with the hint when there is neither a display nor a running instance.
    EXPECT_EQ(alone.wait_exit(10s), 1);
    EXPECT_NE(alone.stderr_text().find("Vellmoor needs a graphical display"), std::string::npos) << alone.stderr_text();
    std::error_code ignored;
    // The error_code form makes a missing run folder end the loop quietly instead of throwing,
    // which counts as no socket left.
    for (const auto& entry : fs::directory_iterator(m_scratch / "run" / "vellmoor", ignored))
        EXPECT_NE(entry.path().extension(), ".sock") << "the channel claimed for the attempt is gone: " << entry.path();
}

TEST_F(ShellE2E, SubframesCannotPostThroughTheTopFramesBridge)
{
    ShellProcess shell(VELLMOOR_E2E_SHELL, {}, m_scratch);
    ASSERT_TRUE(shell.started());
    // The local page holds a frame of another origin, which posts a built-in
    // call straight to the message handler.
    const char* script = R"JS(new Promise((resolve) => {
  window.addEventListener("message", (event) => resolve(event.data), { once: true });
  const frame = document.createElement("iframe");
  frame.src = "http://127.0.0.1:8765/frame-probe";
  document.body.appendChild(frame);
}))JS";
    // __eval runs the script in the top-level page and awaits its promise, which resolves with the
    // frame's {ok, value} message.
    auto probe = m_api.call("__eval", { { "script", script } }, 30s);
    ASSERT_TRUE(probe) << shell.stderr_text();
    ASSERT_TRUE(probe->ok) << probe->value;
    EXPECT_EQ(probe->page_url, "vellmoor://localhost/splash.html");
    EXPECT_EQ(probe->value["ok"], false) << probe->value;
    EXPECT_EQ(probe->value["value"], "the bridge answers the top frame only");

    // Checked after the frame's post was refused, so the refusal does not close the bridge to the
    // top frame.
    auto top = m_api.call("plugin:window|is_maximized", nullptr, 10s);
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->ok) << "the top frame's own calls still answer: " << top->value;
}

namespace {

// WebKit asks for notification permission only on a user's gesture: the
// page covers itself with a button that asks, and the pointer clicks it.
std::optional<FakeHostApi::Report> ask_on_click(FakeHostApi& api, const char* script)
{
    // Tells the clicker to stop once the call returns.
    std::atomic<bool> answered { false };
    // Clicks every 200 ms because the button exists only after the page has taken the command;
    // clicking goes on until one click lands on it.
    std::thread clicker([&answered] {
        while (!answered) {
            std::this_thread::sleep_for(200ms);
            (void)std::system("xdotool search --onlyvisible --name '^Vellmoor$' mousemove --window %1 120 300 click 1 >/dev/null 2>&1");
        }
    });
    // The button covers the whole viewport above everything, so a click at 120,300 in the window
    // hits it. Its handler removes the button and runs the script, resolving with its value or
    // with "error ..." so that a rejection is still reported.
    std::string asking = std::string(R"JS(new Promise((resolve) => {
  const button = document.createElement("button");
  button.style.cssText = "position:fixed;inset:0;width:100vw;height:100vh;z-index:2147483647";
  button.onclick = () => { button.remove(); Promise.resolve().then(() => )JS") + script + R"JS().then(resolve, (error) => resolve("error " + error)); };
  document.body.appendChild(button);
}))JS";
    auto report = api.call("__eval", { { "script", asking } }, 30s);
    // Set only after call returns, so the clicker also stops when the call times out.
    answered = true;
    clicker.join();
    return report;
}

}

TEST_F(ShellE2E, NotificationsAreGrantedToTheShellAndTheHostApiOnly)
{
    ShellProcess shell(VELLMOOR_E2E_SHELL, {}, m_scratch);
    ASSERT_TRUE(shell.started());
    const char* ask_notifications = "Notification.requestPermission()";
    // Geolocation is asked for the same way, as a permission the local page does not get.
    const char* ask_position = "new Promise((resolve) => navigator.geolocation.getCurrentPosition(() => resolve('granted'), (error) => resolve('denied ' + error.code)))";
    // Waits for the driver page to answer once before asking for anything.
    ASSERT_TRUE(m_api.call("window_is_snapped", nullptr, 30s)) << shell.stderr_text();

    auto local = ask_on_click(m_api, ask_notifications);
    ASSERT_TRUE(local) << shell.stderr_text();
    EXPECT_EQ(local->page_url, "vellmoor://localhost/splash.html");
    EXPECT_EQ(local->value, "granted");
    auto position = ask_on_click(m_api, ask_position);
    ASSERT_TRUE(position);
    // In the Geolocation API, error code 1 is PERMISSION_DENIED.
    EXPECT_EQ(position->value, "denied 1");

    m_api.send_page_to("http://127.0.0.1:8765/");
    // A call after the navigation confirms the new page is polling before the permission is asked
    // for.
    ASSERT_TRUE(m_api.call("window_is_snapped", nullptr, 30s));
    auto host_api = ask_on_click(m_api, ask_notifications);
    ASSERT_TRUE(host_api);
    EXPECT_EQ(host_api->page_url, "http://127.0.0.1:8765/");
    EXPECT_EQ(host_api->value, "granted");

    // The same server under another name is another origin.
    m_api.send_page_to("http://localhost:8765/");
    ASSERT_TRUE(m_api.call("window_is_snapped", nullptr, 30s));
    auto other = ask_on_click(m_api, ask_notifications);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->page_url, "http://localhost:8765/");
    // The other host name is refused even though the same server answers it.
    EXPECT_EQ(other->value, "denied");
}

TEST_F(ShellE2E, TheWindowGivesTheDesktopItsIcons)
{
    ShellProcess shell(VELLMOOR_BIN, {}, m_scratch);
    ASSERT_TRUE(shell.started());
    std::vector<IconSize> sizes;
    // Icons may be set a little after the window appears, so the sizes are read up to 200 times,
    // 50 ms apart.
    for (int i = 0; i < 200 && sizes.empty(); ++i) {
        sizes = x11_window_icon_sizes(shell, "Vellmoor");
        if (sizes.empty())
            std::this_thread::sleep_for(50ms);
    }
    // GDK leaves out the sizes that would make the property larger than the
    // X server takes in one request; the small ones are what a panel shows.
    for (const IconSize wanted : { IconSize { 32, 32 }, IconSize { 128, 128 } })
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), wanted), sizes.end()) << wanted.width << " x " << wanted.height << " missing; " << sizes.size() << " icons";
}

namespace {

// The splash colours the window shows before a page paints, as 0xRRGGBB.
constexpr std::uint32_t kSplashBackground = 0x0b0b0d;
constexpr std::uint32_t kSplashCard = 0x16161a;
constexpr std::uint32_t kDriverBackground = 0x102030; // the driver page's own

// Waits until the pixel `where` picks (from the window's current geometry,
// which docking changes) shows `wanted`; what it showed last.
std::optional<std::uint32_t> wait_for_pixel(const ShellProcess& shell, std::function<std::pair<int, int>(const WindowGeometry&)> where, std::uint32_t wanted)
{
    // Up to 200 tries, 50 ms apart (10 s). The geometry is read again on each try, and a try that
    // finds no window only sleeps.
    std::optional<std::uint32_t> seen;
    for (int i = 0; i < 200; ++i) {
        if (auto geometry = x11_window_geometry(shell, "Vellmoor")) {
            auto [x, y] = where(*geometry);
            seen = x11_window_pixel(shell, "Vellmoor", x, y);
            if (seen == wanted)
                break;
        }
        std::this_thread::sleep_for(50ms);
    }
    return seen;
}

// Prints a colour as "#rrggbb", so 0x102030 gives "#102030", or "nothing" when no pixel was read.
std::string hex(const std::optional<std::uint32_t>& colour)
{
    if (!colour)
        return "nothing";
    char text[16];
    std::snprintf(text, sizeof text, "#%06x", *colour);
    return text;
}

// A loopback port whose connections the kernel takes and nobody answers.
struct SilentServer {
    // Created in the member initializer, so the constructor only binds it.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::uint16_t port = 0;

    SilentServer()
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        // sin_port left at 0 lets the kernel pick a free port, and getsockname reads it back.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Any failure leaves port at 0, which the test checks before using it.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd, 4) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd); }
    // Not copyable, since a copy would close the same descriptor a second time.
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
};

// A point inside the placeholder's card, on the window's middle line, away
// from the pulse and the heading in its centre.
std::pair<int, int> inside_card(const WindowGeometry& g)
{
    // The card is at most 460 wide, with 24 on each side in narrower windows, and the point is 12
    // inside its left edge. For a window 365 wide the card is 317 and x = 24 + 12 = 36. For one
    // 1280 wide, x = 410 + 12 = 422.
    int card_width = std::min(460, g.width - 48);
    return { (g.width - card_width) / 2 + 12, g.height / 2 };
}

std::pair<int, int> bottom_corner(const WindowGeometry& g)
{
    // 4 pixels in from the bottom-left corner, outside the card.
    return { 4, g.height - 4 };
}

}

TEST_F(ShellE2E, TheWindowShowsALikenessOfTheSplashUntilItsFirstPagePaintsOverIt)
{
    {
        // A start page that never gets to paint (its script waits on a
        // server that takes the connection and never answers): the likeness
        // stays.
        SilentServer silent;
        // Port 0 means the silent server could not be set up.
        ASSERT_NE(silent.port, 0);
        ShellProcess shell(VELLMOOR_E2E_SHELL, {}, m_scratch, "stuck.log", { "VELLMOOR_E2E_STUCK_START=" + std::to_string(silent.port) });
        ASSERT_TRUE(shell.started());
        EXPECT_EQ(hex(wait_for_pixel(shell, inside_card, kSplashCard)), hex(kSplashCard)) << shell.stderr_text();
        EXPECT_EQ(hex(wait_for_pixel(shell, bottom_corner, kSplashBackground)), hex(kSplashBackground));
        // Checked again a second later to show the likeness stays and was not seen only briefly.
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(hex(wait_for_pixel(shell, inside_card, kSplashCard)), hex(kSplashCard));
    }
    // A page that paints takes its place.
    ShellProcess shell(VELLMOOR_E2E_SHELL, {}, m_scratch);
    // The inner block's objects were destroyed at its closing brace, before this second shell
    // starts.
    ASSERT_TRUE(shell.started());
    // The driver page's own background at both points shows it has painted over the whole
    // likeness.
    EXPECT_EQ(hex(wait_for_pixel(shell, inside_card, kDriverBackground)), hex(kDriverBackground)) << shell.stderr_text();
    EXPECT_EQ(hex(wait_for_pixel(shell, bottom_corner, kDriverBackground)), hex(kDriverBackground));
}

namespace {

// The shell's two icons as the watcher holds them, by id, once both are
// there (or what there is after a while).
std::map<std::string, SessionBus::Item> wait_for_tray_icons(const SessionBus& bus)
{
    // Each round rebuilds the map, reading every item's Id and looking for the name in quotes, as
    // gdbus prints strings, e.g. 'ambrel-tray'. There are up to 300 rounds, 50 ms apart (15 s).
    // Items with other ids are ignored, and a second item with the same id leaves the first in
    // place.
    std::map<std::string, SessionBus::Item> items;
    for (int i = 0; i < 300 && items.size() < 2; ++i) {
        items.clear();
        for (const auto& item : bus.registered_items()) {
            auto id = bus.item_property(item, "Id");
            for (const char* name : { "vellmoor-main", "ambrel-tray" })
                if (id && id->find(std::string("'") + name + "'") != std::string::npos)
                    items.emplace(name, item);
        }
        if (items.size() < 2)
            std::this_thread::sleep_for(50ms);
    }
    return items;
}

}

TEST_F(ShellE2E, BothTrayIconsRegisterWithTheApiUp)
{
    SessionBus bus(m_scratch);
    ASSERT_TRUE(bus.ready()) << "dbus-daemon and status-notifier-watcher must be installed (scripts/install-deps.sh)";
    // Points the shell at the private bus; NO_AT_BRIDGE=1 turns off GTK's accessibility bridge.
    ShellProcess shell(VELLMOOR_BIN, {}, m_scratch, "stderr.log", { "DBUS_SESSION_BUS_ADDRESS=" + bus.address(), "NO_AT_BRIDGE=1" });
    ASSERT_TRUE(shell.started());
    auto items = wait_for_tray_icons(bus);
    EXPECT_EQ(items.size(), 2u) << shell.stderr_text();
    // A CRITICAL line in stderr fails the test even when both icons appeared.
    EXPECT_EQ(shell.stderr_text().find("CRITICAL"), std::string::npos) << shell.stderr_text();
}

// The tray on a desktop's real StatusNotifier watcher, over a private
// session bus: both icons register, and the shell's icon's menu is read,
// opened and chosen from over D-Bus, as a panel does.
TEST_F(ShellE2E, BothTrayIconsRegisterEvenWithTheApiDownAndTheMenuWorksOverDBus)
{
    SessionBus bus(m_scratch);
    ASSERT_TRUE(bus.ready()) << "dbus-daemon and status-notifier-watcher must be installed (scripts/install-deps.sh)";
    // Stopped before the shell starts, so the shell starts with no VM list.
    m_api.stop();
    ShellProcess shell(VELLMOOR_BIN, {}, m_scratch, "stderr.log", { "DBUS_SESSION_BUS_ADDRESS=" + bus.address(), "NO_AT_BRIDGE=1" });
    ASSERT_TRUE(shell.started());

    // With the host API down the shell has no menu to give its icon.
    auto items = wait_for_tray_icons(bus);
    ASSERT_EQ(items.size(), 2u) << "registered: " << bus.registered_items().size() << "\n" << shell.stderr_text();
    // value_or("") turns a failed call into the empty string, so a missing Title fails as well.
    EXPECT_NE(bus.item_property(items["vellmoor-main"], "Title").value_or(""), "") << "the title names the icon";
    EXPECT_EQ(shell.stderr_text().find("CRITICAL"), std::string::npos) << shell.stderr_text();

    auto menu_answer = bus.item_property(items["vellmoor-main"], "Menu");
    ASSERT_TRUE(menu_answer);
    // The Menu property prints as a quoted object path. The text between the quote before the
    // first '/' and the next quote is the path, so "(<objectpath '/m'>,)" gives /m.
    auto start = menu_answer->find("'/");
    ASSERT_NE(start, std::string::npos) << *menu_answer;
    std::string menu_path = menu_answer->substr(start + 1, menu_answer->find('\'', start + 1) - start - 1);
    const std::string service = items["vellmoor-main"].service;

    // The host API comes up; opening the menu asks for a fresh list at
    // once, without waiting for the loop's 30 s.
    ASSERT_TRUE(m_api.start());
    // Clears the log so the tray read waited for next is one that came after AboutToShow.
    m_api.clear_requests();
    auto is_tray_read = [](const FakeHostApi::Request& request) { return request.path == "/api/vms" && request.origin.empty(); };
    // AboutToShow on the root item, id 0, which a panel calls when it opens the menu.
    ASSERT_TRUE(bus.call(service, menu_path, "com.canonical.dbusmenu.AboutToShow", { "0" })) << shell.stderr_text();
    EXPECT_TRUE(m_api.wait_for_request(is_tray_read, 10s)) << "opening the menu refreshes it";

    std::optional<int> networking;
    std::string layout;
    // Asks GetLayout for the whole tree (parent 0, depth -1, all properties) until a Networking
    // entry appears, up to 200 times 50 ms apart.
    for (int i = 0; i < 200 && !networking; ++i) {
        layout = bus.call(service, menu_path, "com.canonical.dbusmenu.GetLayout", { "0", "-1", "[]" }).value_or("");
        networking = menu_item_id(layout, "Networking");
        if (!networking)
            std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(networking) << layout;
    EXPECT_TRUE(menu_item_id(layout, "Open Vellmoor")) << layout;
    EXPECT_TRUE(menu_item_id(layout, "Quit Vellmoor")) << layout;

    // Choosing an entry over D-Bus reaches the shell, which opens its page.
    ASSERT_TRUE(bus.call(service, menu_path, "com.canonical.dbusmenu.Event", { std::to_string(*networking), "clicked", "<int32 0>", "0" }));
    // The Event call above sends the item's id, "clicked", an int32 0 as data and a timestamp of
    // 0; the shell then loads /networking/ from this server.
    auto opened = m_api.wait_for_request([](const FakeHostApi::Request& request) { return request.path == "/networking/"; }, 15s);
    EXPECT_TRUE(opened) << shell.stderr_text();
    EXPECT_EQ(shell.stderr_text().find("CRITICAL"), std::string::npos) << shell.stderr_text();
}
