// The real shell under an X server, against a stand-in host API on
// 127.0.0.1:8765.
#include "fake_host_api.h"
#include "shell_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace vellmoor::e2e;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kLocalOrigin = "vellmoor://localhost";

class ShellE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display; `make test` starts Xvfb";
        m_scratch = fs::temp_directory_path() / ("vellmoor-e2e-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_scratch);
        ASSERT_TRUE(m_api.start()) << "127.0.0.1:8765 is taken; stop the host API that runs there";
    }

    void TearDown() override
    {
        m_api.stop();
        if (!HasFailure())
            fs::remove_all(m_scratch);
    }

    static bool is_splash_probe(const FakeHostApi::Request& request)
    {
        return (request.path == "/api/vms" || request.path == "/") && request.origin == kLocalOrigin;
    }

    static bool is_console(const FakeHostApi::Request& request) { return request.path == "/next-command"; }

    std::optional<WindowGeometry> wait_for_geometry(const WindowGeometry& wanted)
    {
        std::optional<WindowGeometry> last;
        for (int i = 0; i < 100; ++i) {
            last = x11_window_geometry("Vellmoor");
            if (last == wanted)
                break;
            std::this_thread::sleep_for(50ms);
        }
        return last;
    }

    fs::path m_scratch;
    FakeHostApi m_api;
};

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

    ASSERT_TRUE(m_api.wait_for_request(is_console, 30s)) << shell.stderr_text();
    auto requests = m_api.requests();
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
    std::this_thread::sleep_for(17s);
    m_api.clear_requests();
    ASSERT_TRUE(m_api.start());
    auto first = m_api.wait_for_request([](const auto&) { return true; }, 10s);
    ASSERT_TRUE(first);
    EXPECT_TRUE(is_splash_probe(*first)) << "the splash page polls again: first request was " << first->path << " from " << first->origin;
    EXPECT_TRUE(m_api.wait_for_request(is_console, 20s)) << "the console comes back without a click";
}

TEST_F(ShellE2E, BuiltInsAnswerLocalPagesOnly)
{
    ShellProcess shell(VELLMOOR_E2E_SHELL, {}, m_scratch);
    ASSERT_TRUE(shell.started());

    auto local = m_api.call("plugin:window|is_maximized", nullptr, 30s);
    ASSERT_TRUE(local) << shell.stderr_text();
    EXPECT_TRUE(local->ok) << local->value;
    EXPECT_EQ(local->value, false);
    EXPECT_EQ(local->page_url, "vellmoor://localhost/splash.html");

    auto unknown = m_api.call("window_toggle_center_top_snap", nullptr, 10s);
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->ok);
    EXPECT_EQ(unknown->value, "Command window_toggle_center_top_snap not found");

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
    EXPECT_EQ(wait_for_geometry(docked), docked) << describe(x11_window_geometry("Vellmoor"));
    EXPECT_NE(shell.stderr_text().find("[ambrel_window_rail] auto-snap settled on attempt"), std::string::npos);

    auto restore = m_api.call("window_toggle_rail_snap", nullptr, 10s);
    ASSERT_TRUE(restore);
    EXPECT_TRUE(restore->ok) << restore->value;
    const WindowGeometry restored { 320, 130, 1280, 820 };
    EXPECT_EQ(wait_for_geometry(restored), restored) << describe(x11_window_geometry("Vellmoor"));

    auto dock = m_api.call("window_toggle_rail_snap", nullptr, 10s);
    ASSERT_TRUE(dock);
    EXPECT_TRUE(dock->ok) << dock->value;
    EXPECT_EQ(wait_for_geometry(docked), docked) << describe(x11_window_geometry("Vellmoor"));
}

TEST_F(ShellE2E, ASecondStartOpensItsPageInTheRunningInstanceAndEnds)
{
    ShellProcess first(VELLMOOR_BIN, {}, m_scratch);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(m_api.wait_for_request(is_console, 30s)) << first.stderr_text();
    auto tray_read = m_api.wait_for_request([](const FakeHostApi::Request& request) { return request.path == "/api/vms" && request.origin.empty(); }, 10s);
    EXPECT_TRUE(tray_read) << "the tray refresh loop reads the VM list (the splash page's reads carry its origin)";

    // Same user folders, so the same single-instance socket.
    ShellProcess second(VELLMOOR_BIN, { "--page", "/networking/" }, m_scratch, "second-stderr.log");
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.wait_exit(10s), 0) << second.stderr_text();

    auto opened = m_api.wait_for_request([](const FakeHostApi::Request& request) { return request.path == "/networking/"; }, 10s);
    ASSERT_TRUE(opened) << first.stderr_text();
    EXPECT_EQ(opened->method, "GET");
    auto there = m_api.call("window_is_snapped", nullptr, 10s);
    ASSERT_TRUE(there) << first.stderr_text();
    EXPECT_EQ(there->page_url, "http://127.0.0.1:8765/networking/") << "the running instance's window shows the page";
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
    EXPECT_EQ(scale->value, 2.0);

    // The start-up snap must be over before the window is changed.
    bool settled = false;
    for (int i = 0; i < 200 && !settled; ++i) {
        settled = shell.stderr_text().find("[ambrel_window_rail] auto-snap") != std::string::npos;
        if (!settled)
            std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(settled) << shell.stderr_text();

    auto limit = m_api.call("plugin:window|set_max_size", { { "width", 400 }, { "height", 600 } }, 10s);
    ASSERT_TRUE(limit);
    EXPECT_TRUE(limit->ok) << limit->value;
    // Leaving the rail asks for 1280 x 820, which the maximum brings down.
    auto restore = m_api.call("window_toggle_rail_snap", nullptr, 10s);
    ASSERT_TRUE(restore);
    EXPECT_TRUE(restore->ok) << restore->value;

    std::optional<WindowGeometry> seen;
    for (int i = 0; i < 100; ++i) {
        seen = x11_window_geometry("Vellmoor");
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
