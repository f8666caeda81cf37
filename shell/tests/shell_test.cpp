/*
 * Runs the shell's whole application declaration on webshell's simulated app. The threads it
 * spawns are held by a SimSpawner until a test runs one by name. Each test gets its own state
 * folder, a probe that answers with m_api_up, and an end_process hook that records the code
 * instead of ending the test program. The tests cover the main window's first state, docking,
 * sizing and saved size, the bridge's permissions, both tray icons and the menu, and tray clicks.
 * They also cover --page navigation after the splash and the hand-over of a second start to the
 * running instance.
 */
#include "vellmoor/desktop/shell.h"

#include "ambrel_window_rail/initial_auto_snap.h"
#include "vellmoor/desktop/splash_gate.h"
#include "vellmoor/desktop/tray_icons.h"
#include "vellmoor/desktop/tray_menu.h"
#include "vellmoor/desktop/tray_refresh.h"
#include "webshell/sim/sim_app.h"
#include "webshell/sim/sim_spawner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

using namespace vellmoor::desktop;
using webshell::sim::SimApp;
namespace fs = std::filesystem;

namespace {

class ShellFixture : public ::testing::Test {
protected:
    // Each test gets a fresh folder named after the process id and the test. Any initial snap
    // still owed from an earlier test is cleared, so a pending snap cannot carry over between
    // tests.
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("vellmoor-shell-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        (void)ambrel_window_rail::take_pending_initial_snap();
    }

    void TearDown() override
    {
        // Held threads are stopped before the folder they may write to is removed; the owed snap
        // is cleared again for the next test.
        m_threads.stop_all();
        (void)ambrel_window_rail::take_pending_initial_snap();
        fs::remove_all(m_folder);
    }

    ShellOptions options(std::vector<std::string> args)
    {
        ShellOptions options;
        options.args = std::move(args);
        options.state_folder = m_folder;
        options.instance_folder = m_folder / "run";
        // The probe reads m_api_up at each call, so a test can change the API's state between
        // steps.
        options.probe = [this] { return m_api_up.load(); };
        // Records the exit code so that a forced end does not end the test program.
        options.end_process = [this](int code) { m_ended_with = code; };
        return options;
    }

    std::shared_ptr<SimApp> start(std::vector<std::string> args) { return start(options(std::move(args))); }

    std::shared_ptr<SimApp> start(const ShellOptions& options)
    {
        webshell::AppBuilder builder;
        declare_application(builder, options, m_threads);
        // A single 1920x1080 monitor at scale 1 is the basis for the docked positions and sizes
        // expected below.
        auto app = SimApp::build(std::move(builder));
        // Setup's standard error is captured into m_setup_log for the tests that look for its log
        // lines.
        app->set_monitors({ webshell::Monitor { {}, { 1920, 1080 }, { 0, 0 }, { { 0, 0 }, { 1920, 1080 } }, 1.0 } });
        ::testing::internal::CaptureStderr();
        auto ran = app->run();
        m_setup_log = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(ran.has_value()) << (ran ? "" : ran.error().text);
        return app;
    }

    static std::vector<std::string> scripts(const std::shared_ptr<SimApp>& app) { return app->sim_window("main")->snapshot().scripts; }

    static std::string assign(std::string_view path) { return "location.assign(\"http://127.0.0.1:8765" + std::string(path) + "\");"; }

    // Only for the hand-over from a second start, which the running
    // instance's listener takes on a thread of its own.
    static bool wait_until(const std::function<bool()>& condition)
    {
        // 500 tries 10 ms apart allow about five seconds, followed by one last check.
        for (int i = 0; i < 500; ++i) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return condition();
    }

    fs::path m_folder;
    // The listener must be there for a second start to talk to; every
    // other thread is held until a test runs it.
    webshell::sim::SimSpawner m_threads { { "single-instance" } };
    std::string m_setup_log;
    std::atomic<bool> m_api_up { false };
    // Stays empty unless the shell calls end_process.
    std::optional<int> m_ended_with;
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
    ASSERT_TRUE(m_threads.run("initial-auto-snap"));
    auto now = window->snapshot();
    // Docked means placed at (0, 36), sized 365x980 and kept always on top.
    bool docked = now.position == webshell::PhysicalPosition { 0, 36 } && now.size == webshell::PhysicalSize { 365, 980 } && now.always_on_top;
    EXPECT_TRUE(docked) << "the initial auto-snap docks the window";
    // The configuration icon from the rail library comes first, then the shell's own icon.
    EXPECT_EQ(app->tray_ids(), (std::vector<std::string> { "ambrel-tray", "vellmoor-main" }));
}

TEST_F(ShellFixture, HiddenStartHidesAndDefersTheSnapToTheFirstSurfacing)
{
    auto app = start({ "vellmoor", "--page", "/x", "--hidden" });
    auto window = app->sim_window("main");
    EXPECT_FALSE(window->snapshot().visible);
    auto ops = app->operations();
    // No set_position call while hidden shows that the start-up snap was deferred.
    EXPECT_EQ(std::count_if(ops.begin(), ops.end(), [](const std::string& op) { return op.starts_with("main.set_position"); }), 0);
    surface_main(app);
    EXPECT_TRUE(window->snapshot().visible);
    ASSERT_TRUE(m_threads.run("initial-auto-snap"));
    EXPECT_TRUE(window->snapshot().size.width == 365 && window->snapshot().position.y == 36);
    // The surfacing used up the owed snap, so none is pending.
    EXPECT_FALSE(ambrel_window_rail::take_pending_initial_snap());
}

TEST_F(ShellFixture, ClosingHidesTheWindowAndSavesItsSize)
{
    auto app = start({ "vellmoor" });
    auto window = app->sim_window("main");
    ASSERT_TRUE(m_threads.run("initial-auto-snap"));
    ASSERT_TRUE(window->snapshot().always_on_top);
    ASSERT_TRUE(window->set_size({ 700, 640 }));
    webshell::WindowEvent close { webshell::WindowEventKind::CloseRequested, {}, {} };
    // The close handler prevents the close and hides the window. The size is saved on the
    // "close-and-save" thread, so the store is read only after that thread runs.
    app->fire_window_event("main", close);
    EXPECT_TRUE(close.close_prevented);
    EXPECT_FALSE(window->snapshot().visible);
    WindowStateStore store(m_folder);
    ASSERT_TRUE(m_threads.run("close-and-save"));
    ASSERT_TRUE(store.load().contains("main"));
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
    // Widths up to 800 keep the window always on top: 800 is above, while 801 and 1000 are not.
    for (const Case c : { Case { 1000, false }, Case { 800, true }, Case { 801, false } }) {
        ASSERT_TRUE(window->set_size({ c.width, 700 }));
        app->fire_window_event("main", webshell::WindowEventKind::Resized);
        EXPECT_EQ(window->snapshot().always_on_top, c.above) << c.width;
    }
}

TEST_F(ShellFixture, BridgeGrantsBuiltInsToTheSplashOnly)
{
    auto app = start({ "vellmoor", "--hidden" });
    // Only the splash page's origin may call the built-in window commands. The remote page is
    // refused by the ACL but may call the shell's own command, and an unregistered command is
    // reported as not found.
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

TEST_F(ShellFixture, SetupCreatesTheTrayIconBesideTheConfigurationOne)
{
    auto app = start({ "vellmoor", "--hidden" });
    auto main_tray = app->sim_tray("vellmoor-main");
    ASSERT_TRUE(main_tray);
    auto state = main_tray->snapshot();
    ASSERT_TRUE(state.icon);
    // The main icon is the Normal tray image, 512 pixels wide.
    EXPECT_EQ(*state.icon, tray_image(TrayImage::Normal));
    EXPECT_EQ(state.icon->width, 512u);
    EXPECT_EQ(state.tooltip, "Vellmoor");
    EXPECT_TRUE(state.show_menu_on_left_click);
    // No menu exists until the refresh loop's first read.
    EXPECT_FALSE(state.menu) << "the refresh loop installs the first menu";
    EXPECT_TRUE(main_tray->spec().on_menu_event && main_tray->spec().on_tray_event);

    auto config_tray = app->sim_tray("ambrel-tray");
    ASSERT_TRUE(config_tray);
    auto config_state = config_tray->snapshot();
    ASSERT_TRUE(config_state.icon);
    EXPECT_EQ(config_state.icon->width, 32u);
    EXPECT_EQ(config_state.icon->height, 32u);
    // A 32x32 RGBA icon holds 32 * 32 * 4 = 4096 bytes.
    EXPECT_EQ(config_state.icon->rgba.size(), 4096u);
    EXPECT_EQ(config_state.tooltip, "Vellmoor");
    EXPECT_FALSE(config_state.menu);
    EXPECT_FALSE(config_tray->spec().on_menu_event || config_tray->spec().on_tray_event);
}

TEST_F(ShellFixture, TheRefreshLoopStartedBySetupInstallsTheFirstMenu)
{
    const std::string body = R"([{"name":"alpha","state":"running","is_template":false},{"name":"base","state":"shutoff","is_template":true}])";
    auto shell = options({ "vellmoor", "--hidden" });
    // The first read installs the menu. A click is pending, so the loop
    // reads again at once instead of in 30 s, and that read ends the run.
    std::stop_source stop;
    int reads = 0;
    shell.fetch_vm_list = [&](std::stop_token) {
        if (++reads == 2)
            stop.request_stop();
        return HostApiResponse { HostApiResponse::Outcome::Body, body };
    };
    auto app = start(shell);
    auto tray = app->sim_tray("vellmoor-main");
    // This notification is the pending click that makes the loop read again at once.
    REFRESH_TRIGGER.notify();
    ASSERT_TRUE(m_threads.run("tray-refresh", stop.get_token()));
    ASSERT_TRUE(tray->snapshot().menu.has_value());
    // The installed menu equals build_menu applied to the decoded list.
    EXPECT_EQ(*tray->snapshot().menu, build_menu(*decode_vm_list(body)));
    EXPECT_EQ(tray->snapshot().tooltip, "Vellmoor");
}

TEST_F(ShellFixture, TrayMenuEntriesOpenTheirPages)
{
    auto app = start({ "vellmoor", "--hidden" });
    m_api_up = true;
    struct Case {
        std::string id;
        std::optional<std::string> opens;
    };
    // Ids map to pages, and "none" opens /new/. A VM name is percent-encoded byte by byte: &
    // becomes %26, = %3D, space %20, # %23, + %2B and % %25, UTF-8 bytes become %C3%A9, and . _ ~
    // - stay as they are. An id without "vm:", an unknown page or an empty id opens nothing.
    const Case cases[] = {
        { "page:vms", "/" },
        { "page:networking", "/networking/" },
        { "page:templates", "/templates/" },
        { "page:new", "/new/" },
        { "none", "/new/" },
        { "vm:alpha", "/vm/?name=alpha" },
        // A name is one query value, whatever it holds.
        { "vm:a&name=b", "/vm/?name=a%26name%3Db" },
        { "vm:web #2+%41", "/vm/?name=web%20%232%2B%2541" },
        { "vm:caf\xc3\xa9.v1_~-", "/vm/?name=caf%C3%A9.v1_~-" },
        { "vm:", "/vm/?name=" },
        { "vm", std::nullopt },
        { "page:unknown", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        auto before = scripts(app).size();
        app->click_menu_item("vellmoor-main", c.id);
        auto after = scripts(app);
        // An entry that opens a page adds exactly one navigation script and shows the window.
        if (c.opens) {
            ASSERT_EQ(after.size(), before + 1) << c.id;
            EXPECT_EQ(after.back(), assign(*c.opens)) << c.id;
            EXPECT_TRUE(app->sim_window("main")->snapshot().visible) << c.id;
        } else {
            EXPECT_EQ(after.size(), before) << c.id;
        }
    }
}

TEST_F(ShellFixture, OpenVellmoorSurfacesTheWindowAndDocksItWhenItIsNotOnTheRail)
{
    auto app = start({ "vellmoor", "--hidden" });
    auto window = app->sim_window("main");
    (void)ambrel_window_rail::take_pending_initial_snap(); // keep the owed start-up snap out of the way
    struct Case {
        std::uint32_t width;
        std::uint32_t width_after;
    };
    // Wider than the snapped maximum: docked. Already docked: left alone
    // (a toggle would undock it).
    for (const Case c : { Case { 1000, 365 }, Case { 365, 365 } }) {
        ASSERT_TRUE(window->set_size({ c.width, 700 }));
        ASSERT_TRUE(window->hide());
        // "show" surfaces and focuses the window. It docks a 1000-wide window to 365 and leaves a
        // 365-wide one unchanged.
        app->click_menu_item("vellmoor-main", "show");
        auto state = window->snapshot();
        EXPECT_TRUE(state.visible) << c.width;
        EXPECT_TRUE(state.focused) << c.width;
        EXPECT_EQ(state.size.width, c.width_after) << c.width;
    }
}

TEST_F(ShellFixture, QuitEndsTheEventLoopOrElseTheProcess)
{
    auto app = start({ "vellmoor", "--hidden" });
    // A quit that reaches the loop gives exit code 0 without calling end_process.
    app->click_menu_item("vellmoor-main", "quit");
    EXPECT_EQ(app->exit_code(), 0);
    EXPECT_FALSE(m_ended_with);

    // The request cannot reach the loop: the sizes are saved and the
    // process ends at once, still with code 0.
    app->fail_operation("exit", "the event loop is not running");
    // This size must appear in the store, which shows that the forced end saved it first.
    ASSERT_TRUE(app->sim_window("main")->set_size({ 400, 700 }));
    app->click_menu_item("vellmoor-main", "quit");
    EXPECT_EQ(m_ended_with, 0);
    EXPECT_EQ(WindowStateStore(m_folder).load()["main"], (webshell::LogicalSize { 400, 700 }));
}

TEST_F(ShellFixture, ClicksOnTheTrayIconToggleTheWindowAndWakeTheRefreshLoop)
{
    auto app = start({ "vellmoor", "--hidden" });
    auto window = app->sim_window("main");
    std::stop_token never;
    // Drains pending notifications so that each case below sees only its own wake.
    while (REFRESH_TRIGGER.wait_for(never, std::chrono::milliseconds(0)) == Notify::Wake::Notified) { }

    using webshell::ButtonState;
    using webshell::MouseButton;
    using Kind = webshell::TrayEvent::Kind;
    struct Case {
        webshell::TrayEvent event;
        bool wakes;
        bool visible_after;
    };
    // Every Click wakes the refresh loop whatever its button or state, while DoubleClick, Enter
    // and Leave do not. Only a left-button release toggles visibility: it shows the hidden window,
    // hides it again, and later shows it once more.
    const Case cases[] = {
        { { Kind::Click, MouseButton::Left, ButtonState::Up }, true, true }, // hidden: surfaced
        { { Kind::Click, MouseButton::Left, ButtonState::Up }, true, false }, // shown: hidden
        { { Kind::Click, MouseButton::Right, ButtonState::Up }, true, false },
        { { Kind::Click, MouseButton::Left, ButtonState::Down }, true, false },
        { { Kind::DoubleClick, MouseButton::Left, ButtonState::Up }, false, false },
        { { Kind::Enter, MouseButton::Left, ButtonState::Up }, false, false },
        { { Kind::Leave, MouseButton::Left, ButtonState::Up }, false, false },
        { { Kind::Click, MouseButton::Left, ButtonState::Up }, true, true },
    };
    int index = 0;
    for (const auto& c : cases) {
        app->fire_tray_event("vellmoor-main", c.event);
        EXPECT_EQ(REFRESH_TRIGGER.wait_for(never, std::chrono::milliseconds(0)) == Notify::Wake::Notified, c.wakes) << "case " << index;
        EXPECT_EQ(window->snapshot().visible, c.visible_after) << "case " << index;
        ++index;
    }

    // The visibility cannot be read: the window is brought forward.
    ASSERT_TRUE(window->hide());
    // When is_visible fails, a click treats the window as hidden and shows it.
    app->fail_operation("is_visible", "unknown", 1);
    app->fire_tray_event("vellmoor-main", { Kind::Click, MouseButton::Left, ButtonState::Up });
    EXPECT_TRUE(window->snapshot().visible);
}

TEST_F(ShellFixture, AStartWithAPageOpensItOnceTheSplashHadAMoment)
{
    m_api_up = true;
    auto app = start({ "vellmoor", "--hidden", "--page", "/networking/" });
    // Setup logs that the page is deferred until the splash settles.
    EXPECT_NE(m_setup_log.find("[vellmoor] cold-start --page /networking/ — will navigate after splash settle\n"), std::string::npos) << m_setup_log;
    EXPECT_TRUE(scripts(app).empty()) << "not before the splash page settled";
    // The "cold-start" thread performs the one navigation, which also surfaces the window.
    ASSERT_TRUE(m_threads.run("cold-start"));
    EXPECT_EQ(scripts(app), (std::vector<std::string> { assign("/networking/") }));
    EXPECT_TRUE(app->sim_window("main")->snapshot().visible) << "the navigation surfaces the hidden window";

    // Another instance, so that this start is not handed over.
    auto trailing = options({ "vellmoor", "--hidden", "--page" });
    // A separate instance folder makes this start a primary of its own instead of handing over to
    // the first.
    trailing.instance_folder = m_folder / "run-2";
    auto plain = start(trailing);
    ASSERT_TRUE(plain->setup_ran());
    // A trailing --page yields no page, so no cold-start is logged.
    EXPECT_EQ(m_setup_log.find("cold-start"), std::string::npos) << "a trailing --page is no page";
}

TEST_F(ShellFixture, ASecondStartHandsItsArgumentsToTheRunningInstance)
{
    auto first = start({ "vellmoor", "--hidden" });
    auto window = first->sim_window("main");
    (void)ambrel_window_rail::take_pending_initial_snap();
    struct Case {
        std::vector<std::string> args;
        bool api_up;
        std::optional<std::string> opens;
    };
    // With the API up, a bare second start opens "/". With the API down, nothing is navigated and
    // the splash stays, but the window still surfaces.
    const Case cases[] = {
        { { "vellmoor", "--page", "/vm/?name=alpha" }, true, "/vm/?name=alpha" },
        { { "vellmoor" }, true, "/" },
        { { "vellmoor" }, false, std::nullopt },
        // The API is down: the splash stays, the window comes forward.
        { { "vellmoor", "--page=/new/" }, false, std::nullopt },
    };
    for (const auto& c : cases) {
        m_api_up = c.api_up;
        ASSERT_TRUE(window->hide());
        auto before = scripts(first).size();
        auto second = start(c.args);
        // A start that hands over ends before setup, so it has no window and no tray icon.
        EXPECT_FALSE(second->sim_window("main")) << "the second start ends before any window exists";
        EXPECT_TRUE(second->tray_ids().empty());
        EXPECT_FALSE(second->setup_ran());
        // The running instance's listener handles the hand-over on its own thread, so the test
        // polls until the window shows.
        ASSERT_TRUE(wait_until([&] { return window->snapshot().visible; })) << c.args.back();
        auto after = scripts(first);
        if (c.opens) {
            ASSERT_EQ(after.size(), before + 1) << c.args.back();
            EXPECT_EQ(after.back(), assign(*c.opens));
        } else {
            EXPECT_EQ(after.size(), before) << c.args.back();
            EXPECT_EQ(window->snapshot().url, "vellmoor://localhost/splash.html");
        }
    }
}
