#pragma once

// A simulated shell for the rail's tests: window "main", the managed
// `RailConfig`, the window commands, and whatever monitors a test needs.

#include "ambrel_window_rail/commands.h"
#include "ambrel_window_rail/snap.h"
#include "webshell/sim/sim_app.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace rail_test {

using namespace webshell;
using namespace ambrel_window_rail;
using webshell::sim::SimApp;
using webshell::sim::SimWindow;
using webshell::sim::SimWindowState;

inline Monitor monitor(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, double scale)
{
    return Monitor { {}, { width, height }, { x, y }, { { x, y }, { width, height } }, scale };
}

struct RailShell {
    std::optional<RailConfig> config = RailConfig {};
    // Where the application's threads start; none when a test starts none.
    Spawner* spawner = nullptr;
    std::vector<Monitor> monitors = { monitor(0, 0, 2560, 1600, 2.0) };
    WindowEventHandler on_window_event;
    PermissionCheck permissions;

    std::shared_ptr<SimApp> build() const
    {
        AppBuilder builder;
        builder.info({ "Vellmoor", "4.4.0", "test.id", "vellmoor", "localhost" })
            .window({ .label = "main", .url = "vellmoor://localhost/splash.html", .title = "Vellmoor", .size = { 1000, 700 } });
        if (config)
            builder.manage(*config);
        if (on_window_event)
            builder.on_window_event(on_window_event);
        if (permissions)
            builder.permissions(permissions);
        if (spawner)
            builder.spawner(*spawner);
        register_window_commands(builder);
        auto app = SimApp::build(std::move(builder));
        app->set_monitors(monitors);
        EXPECT_TRUE(app->run().has_value());
        app->clear_operations();
        return app;
    }
};

// Places the window as the user or the platform would, in physical pixels.
inline void place(SimWindow& window, PhysicalPosition position, PhysicalSize size)
{
    window.modify([&](SimWindowState& state) {
        state.position = position;
        state.size = size;
    });
}

// The operations recorded since the last clear, without the read-only
// queries, so that expectations show what was changed and in which order.
inline std::vector<std::string> changes(const SimApp& app)
{
    static const char* const queries[] = { "is_maximized()", "is_fullscreen()", "scale_factor()", "outer_size()", "outer_position()",
        "current_monitor()", "primary_monitor()", "available_monitors()" };
    std::vector<std::string> result;
    for (const auto& operation : app.operations()) {
        bool query = false;
        for (const char* name : queries)
            query = query || operation.ends_with(std::string(".") + name);
        if (!query)
            result.push_back(operation);
    }
    return result;
}

}
