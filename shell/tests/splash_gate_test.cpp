/*
 * Tests the splash gate's helpers against a simulated app: the same-origin path check, splash
 * detection by URL path, surfacing the main window, and navigation that loads a console path by
 * script when the API answers or falls back to the splash page. make_app builds a sim app with one
 * main window on a single 1920x1080 monitor, runs it and clears its recorded operations, so each
 * test's operation list starts with what the code under test did.
 */
#include "vellmoor/desktop/splash_gate.h"

#include "ambrel_window_rail/initial_auto_snap.h"
#include "vellmoor/config/contract.h"
#include "webshell/sim/sim_app.h"
#include "webshell/sim/sim_spawner.h"

#include <gtest/gtest.h>

using namespace vellmoor::desktop;
using webshell::sim::SimApp;

namespace {

// When given, the spawner is installed so a test can run spawned tasks by name itself; a failing
// run() fails the calling test.
std::shared_ptr<SimApp> make_app(const std::string& url = std::string(vellmoor::config::kSplashUrl), webshell::Spawner* threads = nullptr)
{
    webshell::AppBuilder builder;
    builder.info({ "Vellmoor", "4.4.0", "id", "vellmoor", "localhost" })
        .window({ .label = "main", .url = url, .size = { 365, 900 } })
        .manage(ambrel_window_rail::RailConfig {});
    if (threads)
        builder.spawner(*threads);
    auto app = SimApp::build(std::move(builder));
    app->set_monitors({ webshell::Monitor { {}, { 1920, 1080 }, { 0, 0 }, { { 0, 0 }, { 1920, 1080 } }, 1.0 } });
    EXPECT_TRUE(app->run());
    app->clear_operations();
    return app;
}

}

TEST(SameOriginPath, OnlyPathsOfTheHostApiPass)
{
    struct Case {
        std::string_view path;
        bool ok;
    };
    // An empty path or one starting with a single slash passes; a leading @, //, /\, bare word,
    // dot, port or scheme fails, since appended to the origin each could change the host or leave
    // the page.
    const Case cases[] = {
        { "", true },
        { "/", true },
        { "/new/", true },
        { "/vm/?name=alpha", true },
        { "/networking/#peers", true },
        { "@evil.example/", false },
        { "//evil.example/", false },
        { "/\\evil.example/", false },
        { "evil", false },
        { ".evil.example", false },
        { ":8080/", false },
        { "javascript:alert(1)", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_same_origin_path(c.path), c.ok) << c.path;
}

TEST(IsOnSplash, LooksAtThePathOnly)
{
    struct Case {
        std::string url;
        bool on_splash;
    };
    // Query and fragment are ignored, so splash.html there does not count, while the path decides
    // on either scheme.
    const Case cases[] = {
        { "vellmoor://localhost/splash.html", true },
        { "vellmoor://localhost/splash.html?x=1#y", true },
        { "http://127.0.0.1:8765/", false },
        { "http://127.0.0.1:8765/vm/?name=splash.html", false },
        { "http://127.0.0.1:8765/#splash.html", false },
        { "http://127.0.0.1:8765/splash.html", true },
        { "vellmoor://localhost/", false },
        { "about:blank", false },
    };
    for (const auto& c : cases) {
        auto app = make_app(c.url);
        EXPECT_EQ(is_on_splash(*app->get_window("main")), c.on_splash) << c.url;
    }
    auto app = make_app();
    // When the window cannot report its URL, the check answers false.
    app->fail_operation("url", "no url");
    EXPECT_FALSE(is_on_splash(*app->get_window("main")));
}

TEST(Surface, UnminimisesReshowsAndFocusesInOrder)
{
    auto app = make_app();
    auto window = app->sim_window("main");
    window->modify([](auto& state) {
        state.visible = false;
        state.minimized = true;
    });
    surface(app, window);
    // A hidden, minimised window is unminimised, then hidden and shown again because it was not
    // visible, then focused; a visible one skips hide and show.
    EXPECT_EQ(app->operations(), (std::vector<std::string> { "main.unminimize()", "main.is_visible()", "main.hide()", "main.show()", "main.set_focus()" }));
    EXPECT_TRUE(window->snapshot().visible);
    EXPECT_FALSE(window->snapshot().minimized);

    app->clear_operations();
    surface(app, window);
    EXPECT_EQ(app->operations(), (std::vector<std::string> { "main.unminimize()", "main.is_visible()", "main.set_focus()" }));
}

TEST(Surface, AHiddenStartSnapsOnTheFirstSurfacingOnly)
{
    webshell::sim::SimSpawner threads;
    auto app = make_app(std::string(vellmoor::config::kSplashUrl), &threads);
    // With a deferred snap armed, the first surfacing must take it, leaving none pending, and
    // start the initial-auto-snap task.
    ambrel_window_rail::arm_deferred_initial_snap();
    surface_main(app);
    EXPECT_FALSE(ambrel_window_rail::take_pending_initial_snap()) << "the first surfacing takes the owed snap";
    // The run snaps the window onto the rail on its own thread.
    ASSERT_TRUE(threads.run("initial-auto-snap"));
    auto ops = app->operations();
    // The snap task, run by the sim spawner, must have resized the main window.
    EXPECT_TRUE(std::find(ops.begin(), ops.end(), "main.set_size(365,980)") != ops.end());
}

TEST(Navigate, OpensTheConsolePathWhenTheApiAnswers)
{
    auto app = make_app();
    navigate(app, "/vm/?name=alpha", [] { return true; });
    auto state = app->sim_window("main")->snapshot();
    ASSERT_EQ(state.scripts.size(), 1u);
    // The path is appended to the API origin and loaded with location.assign through eval, and
    // focus comes last.
    EXPECT_EQ(state.scripts[0], R"(location.assign("http://127.0.0.1:8765/vm/?name=alpha");)");
    auto ops = app->operations();
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[0].rfind("main.eval(", 0), 0u);
    EXPECT_EQ(ops.back(), "main.set_focus()");
}

TEST(Navigate, ShowsTheSplashWhenTheApiIsDown)
{
    auto app = make_app("http://127.0.0.1:8765/networking/");
    // When the probe fails no script runs and the window is sent to the splash URL; a second call
    // while already there must not load it again.
    navigate(app, "/new/", [] { return false; });
    auto state = app->sim_window("main")->snapshot();
    EXPECT_TRUE(state.scripts.empty());
    EXPECT_EQ(state.url, vellmoor::config::kSplashUrl);

    app->clear_operations();
    navigate(app, "/new/", [] { return false; });
    auto ops = app->operations();
    EXPECT_EQ(std::count_if(ops.begin(), ops.end(), [](const std::string& op) { return op.starts_with("main.load_url"); }), 0)
        << "already on the splash page";
}

TEST(Navigate, RefusesPagesOfOtherOriginsButStillSurfaces)
{
    auto app = make_app();
    app->sim_window("main")->modify([](auto& state) { state.visible = false; });
    ::testing::internal::CaptureStderr();
    // A refused path logs this exact message and runs no script, yet the hidden window is still
    // shown.
    navigate(app, "@evil.example/", [] { return true; });
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[vellmoor] navigate: refused page \"@evil.example/\" (not a path of the host API)\n");
    auto state = app->sim_window("main")->snapshot();
    EXPECT_TRUE(state.scripts.empty());
    EXPECT_TRUE(state.visible);
}

TEST(Navigate, WithoutAMainWindowDoesNothing)
{
    webshell::AppBuilder builder;
    builder.window({ .label = "other", .size = { 1, 1 } });
    auto app = SimApp::build(std::move(builder));
    ASSERT_TRUE(app->run());
    bool probed = false;
    // The probe sets the flag, so its staying false shows navigate returns before probing when
    // there is no main window.
    navigate(app, "/", [&] { return probed = true; });
    EXPECT_FALSE(probed);
}
