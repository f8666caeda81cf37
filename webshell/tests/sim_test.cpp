#include "webshell/sim/sim_app.h"

#include <gtest/gtest.h>

using namespace webshell;
using webshell::sim::SimApp;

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
    EXPECT_EQ(*window->outer_size(), (PhysicalSize { 800, 1120 })) << "the minimum height applies";
    ASSERT_TRUE(window->set_position({ 10, 36 }));
    EXPECT_EQ(*window->outer_position(), (PhysicalPosition { 20, 72 }));
    EXPECT_EQ(*window->scale_factor(), 2.0);
    ASSERT_TRUE(window->maximize());
    EXPECT_EQ(*window->outer_size(), (PhysicalSize { 2560, 1600 }));
    ASSERT_TRUE(window->unmaximize());
    EXPECT_EQ(*window->outer_size(), (PhysicalSize { 800, 1120 }));
}

TEST(SimBackend, InjectedFailuresAndTheOperationLog)
{
    auto app = make_app({});
    auto window = app->get_window("main");
    app->clear_operations();
    app->fail_operation("hide", "no luck", 1);
    EXPECT_EQ(window->hide().error().text, "no luck");
    EXPECT_TRUE(window->hide());
    EXPECT_EQ(*window->current_monitor(), std::nullopt);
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
    ASSERT_TRUE(window->set_size({ 500, 600 }));
    app->set_emit_geometry_events(true);
    ASSERT_TRUE(window->set_size({ 500, 600 }));
    ASSERT_TRUE(window->set_position({ 1, 2 }));
    EXPECT_EQ(seen, (std::vector<WindowEventKind> { WindowEventKind::Resized, WindowEventKind::Moved }));
}
