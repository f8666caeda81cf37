#include "vellmoor/desktop/shell.h"

#include "ambrel_window_rail/initial_auto_snap.h"
#include "webshell/sim/sim_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace vellmoor::desktop;
using webshell::sim::SimApp;
namespace fs = std::filesystem;

namespace {

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("vellmoor-shell-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        (void)ambrel_window_rail::take_pending_initial_snap();
    }

    void TearDown() override
    {
        (void)ambrel_window_rail::take_pending_initial_snap();
        fs::remove_all(m_folder);
    }

    std::shared_ptr<SimApp> start(std::vector<std::string> args)
    {
        ShellOptions options;
        options.args = std::move(args);
        options.state_folder = m_folder;
        options.probe = [] { return false; };
        options.start_loops = false;
        webshell::AppBuilder builder;
        declare_application(builder, options, m_loops);
        auto app = SimApp::build(std::move(builder));
        app->set_monitors({ webshell::Monitor { {}, { 1920, 1080 }, { 0, 0 }, { { 0, 0 }, { 1920, 1080 } }, 1.0 } });
        ::testing::internal::CaptureStderr();
        auto ran = app->run();
        m_setup_log = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(ran.has_value()) << (ran ? "" : ran.error().text);
        return app;
    }

    static bool wait_until(const std::function<bool()>& condition)
    {
        for (int i = 0; i < 500; ++i) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return condition();
    }

    fs::path m_folder;
    BackgroundLoops m_loops;
    std::string m_setup_log;
};

}

TEST_F(ShellFixture, MainWindowOpensOnTheSplashAtTheRailWidthAndSnaps)
{
    auto app = start({ "vellmoor" });
    auto window = app->sim_window("main");
    ASSERT_TRUE(window);
    auto state = window->snapshot();
    EXPECT_EQ(state.url, "vellmoor://localhost/splash.html");
    EXPECT_EQ(state.title, "Vellmoor");
    EXPECT_FALSE(state.decorated);
    EXPECT_EQ(state.min_size, (webshell::LogicalSize { 360, 560 }));
    EXPECT_NE(m_setup_log.find("[vellmoor] window-calls extension state: "), std::string::npos);
    EXPECT_TRUE(wait_until([&] {
        auto now = window->snapshot();
        return now.position == webshell::PhysicalPosition { 0, 36 } && now.size == webshell::PhysicalSize { 365, 980 } && now.always_on_top;
    })) << "the initial auto-snap docks the window";
    EXPECT_EQ(app->tray_ids(), (std::vector<std::string> { "ambrel-tray" }));
}

TEST_F(ShellFixture, HiddenStartHidesAndDefersTheSnapToTheFirstSurfacing)
{
    auto app = start({ "vellmoor", "--page", "/x", "--hidden" });
    auto window = app->sim_window("main");
    EXPECT_FALSE(window->snapshot().visible);
    auto ops = app->operations();
    EXPECT_EQ(std::count_if(ops.begin(), ops.end(), [](const std::string& op) { return op.starts_with("main.set_position"); }), 0);
    surface_main(app);
    EXPECT_TRUE(window->snapshot().visible);
    EXPECT_TRUE(wait_until([&] { return window->snapshot().size.width == 365 && window->snapshot().position.y == 36; }));
    EXPECT_FALSE(ambrel_window_rail::take_pending_initial_snap());
}

TEST_F(ShellFixture, ClosingHidesTheWindowAndSavesItsSize)
{
    auto app = start({ "vellmoor" });
    auto window = app->sim_window("main");
    ASSERT_TRUE(wait_until([&] { return window->snapshot().always_on_top; }));
    ASSERT_TRUE(window->set_size({ 700, 640 }));
    webshell::WindowEvent close { webshell::WindowEventKind::CloseRequested, {}, {} };
    app->fire_window_event("main", close);
    EXPECT_TRUE(close.close_prevented);
    EXPECT_FALSE(window->snapshot().visible);
    WindowStateStore store(m_folder);
    ASSERT_TRUE(wait_until([&] { return store.load().contains("main"); }));
    EXPECT_EQ(store.load().at("main"), (webshell::LogicalSize { 700, 640 }));
}

TEST_F(ShellFixture, ASavedSizeIsRestoredAtTheNextStart)
{
    ASSERT_TRUE(WindowStateStore(m_folder).save({ { "main", { 420, 777 } } }));
    auto app = start({ "vellmoor", "--hidden" });
    EXPECT_EQ(app->sim_window("main")->snapshot().size, (webshell::PhysicalSize { 420, 777 }));
}

TEST_F(ShellFixture, ResizingTheMainWindowKeepsItsLevelInStep)
{
    auto app = start({ "vellmoor", "--hidden" });
    auto window = app->sim_window("main");
    struct Case {
        std::uint32_t width;
        bool above;
    };
    for (const Case c : { Case { 1000, false }, Case { 800, true }, Case { 801, false } }) {
        ASSERT_TRUE(window->set_size({ c.width, 700 }));
        app->fire_window_event("main", webshell::WindowEventKind::Resized);
        EXPECT_EQ(window->snapshot().always_on_top, c.above) << c.width;
    }
}

TEST_F(ShellFixture, BridgeGrantsBuiltInsToTheSplashOnly)
{
    auto app = start({ "vellmoor", "--hidden" });
    EXPECT_TRUE(app->invoke_from("main", "vellmoor://localhost/splash.html", "plugin:window|is_maximized").has_value());
    auto remote = app->invoke_from("main", "http://127.0.0.1:8765/", "plugin:window|is_maximized");
    ASSERT_FALSE(remote.has_value());
    EXPECT_EQ(remote.error().text, "Command plugin:window|is_maximized not allowed by ACL");
    EXPECT_TRUE(app->invoke_from("main", "http://127.0.0.1:8765/", "window_toggle_rail_snap").has_value());
    auto unknown = app->invoke_from("main", "http://127.0.0.1:8765/", "window_toggle_center_top_snap");
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().text, "Command window_toggle_center_top_snap not found");
}

TEST_F(ShellFixture, AssetSchemeServesTheSplashPage)
{
    auto app = start({ "vellmoor", "--hidden" });
    auto splash = app->request_asset("/splash.html");
    ASSERT_TRUE(splash.has_value());
    EXPECT_EQ(splash->content_type, "text/html");
    EXPECT_NE(splash->body.find("Starting Vellmoor"), std::string::npos);
}
