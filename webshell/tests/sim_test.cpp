/*
 * Exercises the simulated backend and the window layer above it. The tests cover logical requests
 * stored as physical pixels, size limits applied before scaling, injected failures, the operation
 * log and opt-in geometry events. make_app builds a single 'main' window with a 360 x 560 logical
 * minimum, installs the given monitors and then runs the app. Each test reads its results back
 * through the window and through the app's operation log.
 */
#include "webshell/sim/sim_app.h"

#include <gtest/gtest.h>

using namespace webshell;
using webshell::sim::SimApp;
using webshell::sim::SimWindowState;

namespace {

std::shared_ptr<SimApp> make_app(std::vector<Monitor> monitors)
{
    AppBuilder builder;
    builder.info({ "T", "1", "t", "vellmoor", "localhost" })
        .window({ .label = "main", .url = "vellmoor://localhost/splash.html", .size = { 365, 900 }, .min_size = LogicalSize { 360, 560 } });
    auto app = SimApp::build(std::move(builder));
    app->set_monitors(std::move(monitors));
    EXPECT_TRUE(app->run());
    return app;
}

// The position and the rectangle both start at (x, y) and span w x h; the first field is
// default-constructed.
Monitor monitor(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h, double scale)
{
    return Monitor { {}, { w, h }, { x, y }, { { x, y }, { w, h } }, scale };
}

}

TEST(SimBackend, GeometryFollowsOperationsInPhysicalPixels)
{
    auto app = make_app({ monitor(0, 0, 2560, 1600, 2.0) });
    auto window = app->get_window("main");
    ASSERT_TRUE(window->set_size({ 400, 300 }));
    // The 400 x 300 logical request is raised to the 560 minimum height, giving 400 x 560, which
    // at scale 2 is 800 x 1120.
    EXPECT_EQ(*window->outer_size(), (PhysicalSize { 800, 1120 })) << "the minimum height applies";
    ASSERT_TRUE(window->set_position({ 10, 36 }));
    // The position scales by the same factor: (10, 36) times 2 gives (20, 72).
    EXPECT_EQ(*window->outer_position(), (PhysicalPosition { 20, 72 }));
    EXPECT_EQ(*window->scale_factor(), 2.0);
    ASSERT_TRUE(window->maximize());
    // Maximising fills the whole 2560 x 1600 monitor, and unmaximising brings back the size from
    // before.
    EXPECT_EQ(*window->outer_size(), (PhysicalSize { 2560, 1600 }));
    ASSERT_TRUE(window->unmaximize());
    EXPECT_EQ(*window->outer_size(), (PhysicalSize { 800, 1120 }));
}

TEST(SimBackend, InjectedFailuresAndTheOperationLog)
{
    auto app = make_app({});
    auto window = app->get_window("main");
    app->clear_operations();
    // Only the next hide fails, with 'no luck'; with the count at 1, the second hide goes through.
    app->fail_operation("hide", "no luck", 1);
    EXPECT_EQ(window->hide().error().text, "no luck");
    EXPECT_TRUE(window->hide());
    // With no monitors, the query still succeeds, but its answer is empty.
    EXPECT_EQ(*window->current_monitor(), std::nullopt);
    // The failed hide is logged too, so both hide calls appear in the log.
    EXPECT_EQ(app->operations(), (std::vector<std::string> { "main.hide()", "main.hide()", "main.current_monitor()" }));
}

TEST(SimBackend, GeometryEventsReachTheHandlerWhenSwitchedOn)
{
    std::vector<WindowEventKind> seen;
    AppBuilder builder;
    builder.window({ .label = "main", .size = { 365, 900 } })
        .on_window_event([&](App&, const std::shared_ptr<Window>&, WindowEvent& event) { seen.push_back(event.kind); });
    auto app = SimApp::build(std::move(builder));
    ASSERT_TRUE(app->run());
    auto window = app->get_window("main");
    // Events are still off here, so this resize adds nothing to seen.
    ASSERT_TRUE(window->set_size({ 500, 600 }));
    app->set_emit_geometry_events(true);
    // This is the same size again, yet it still yields Resized, so the event does not depend on
    // the size changing.
    ASSERT_TRUE(window->set_size({ 500, 600 }));
    ASSERT_TRUE(window->set_position({ 1, 2 }));
    EXPECT_EQ(seen, (std::vector<WindowEventKind> { WindowEventKind::Resized, WindowEventKind::Moved }));
}

// The window layer applies the size limits in logical pixels, and the
// backend scales what comes out, here at fractional scales.
TEST(WindowRules, SizeLimitsApplyInLogicalPixelsBeforeScaling)
{
    // Each case holds a label, the monitor scale, an optional maximum, the logical size asked for
    // and the physical size expected.
    struct Case {
        const char* what;
        double scale;
        std::optional<LogicalSize> max;
        LogicalSize asked;
        PhysicalSize shown;
    };
    // The window's minimum is 360 x 560.
    const Case cases[] = {
        { "below the minimum at 1.25", 1.25, std::nullopt, { 100, 100 }, { 450, 700 } },
        { "within the limits at 1.25, rounded to the nearest pixel", 1.25, std::nullopt, { 401, 603 }, { 501, 754 } },
        { "above the maximum at 1.5", 1.5, LogicalSize { 1001, 701 }, { 4000, 4000 }, { 1502, 1052 } },
        { "the maximum wins over the minimum at 1.5", 1.5, LogicalSize { 300, 300 }, { 500, 500 }, { 450, 450 } },
    };
    // Worked cases: 401 x 603 at 1.25 is 501.25 x 753.75, which rounds to 501 x 754. At 1.5, 4000
    // is clamped to 1001 x 701, giving 1501.5 x 1051.5 and so 1502 x 1052. A 300 maximum under the
    // 360 x 560 minimum clamps 500 to 300, giving 450.
    for (const auto& c : cases) {
        auto app = make_app({ monitor(0, 0, 2400, 1500, c.scale) });
        auto window = app->get_window("main");
        ASSERT_TRUE(window->set_max_size(c.max)) << c.what;
        ASSERT_TRUE(window->set_size(c.asked)) << c.what;
        EXPECT_EQ(*window->outer_size(), c.shown) << c.what;
    }
}

TEST(WindowRules, AFailedLimitChangeLeavesTheOldLimit)
{
    auto app = make_app({ monitor(0, 0, 1920, 1080, 1.0) });
    auto window = app->get_window("main");
    app->fail_operation("set_min_size", "refused", 1);
    // The refused change must leave the 360 x 560 minimum in place, so at scale 1 the 400 x 600
    // request shows unchanged instead of becoming 800 x 800.
    EXPECT_FALSE(window->set_min_size(LogicalSize { 800, 800 }));
    ASSERT_TRUE(window->set_size({ 400, 600 }));
    EXPECT_EQ(*window->outer_size(), (PhysicalSize { 400, 600 }));
}

TEST(WindowRules, ADestroyedWindowAndAMalformedTrayImageNeverReachTheBackend)
{
    auto app = make_app({ monitor(0, 0, 1920, 1080, 1.0) });
    // sim_window exposes the simulated state, so the test can mark the window destroyed directly.
    auto window = app->sim_window("main");
    auto tray = app->create_tray_icon({ .id = "t" });
    ASSERT_TRUE(tray);
    window->modify([](SimWindowState& state) { state.destroyed = true; });
    app->clear_operations();

    EXPECT_EQ(window->hide().error().text, "window not found");
    EXPECT_EQ(window->set_size({ 500, 600 }).error().text, "window not found");
    // These are an empty image, 3 bytes for 1 x 1 and 16 bytes for 2 x 1; the accepted image below
    // has 8 bytes for 2 x 1, that is 4 bytes per pixel.
    for (const Image& image : { Image {}, Image { { 1, 2, 3 }, 1, 1 }, Image { std::vector<std::uint8_t>(16), 2, 1 } })
        EXPECT_EQ((*tray)->set_icon(image).error().text, "tray image has the wrong size");
    // Nothing was logged, so both the destroyed window and the bad images were rejected before the
    // backend.
    EXPECT_TRUE(app->operations().empty());
    EXPECT_TRUE((*tray)->set_icon(Image { std::vector<std::uint8_t>(8), 2, 1 }));
}
