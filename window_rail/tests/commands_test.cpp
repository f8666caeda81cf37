/*
 * Drives each window command through a simulated application. The command is invoked from the main
 * window's console page, which the permission table refuses every built-in. The tests are
 * table-driven. Each case builds a fresh app in the given Mode, and some make one named window
 * operation fail. Each case checks the command's answer, the list of window changes recorded
 * (failed attempts included), and the final simulated window state. The fixture resets the
 * process-wide pre-snap cell around every test so saved geometry cannot leak between them.
 */
#include "rail_sim.h"

using namespace rail_test;

namespace {

using Ops = std::vector<std::string>;

constexpr const char* kConsoleUrl = "http://127.0.0.1:8765/";

// How the window starts: as set up, maximised by the platform, or fullscreen.
enum class Mode {
    Normal,
    Zoomed, // the platform's maximised state
    Fullscreen,
};

class WindowCommand : public ::testing::Test {
protected:
    // The pre-snap cell is a process-wide static, so it is reset on both sides of each test.
    void SetUp() override { pre_snap_cell().reset(); }
    void TearDown() override { pre_snap_cell().reset(); }

    // The console as the host API serves it: a remote page, refused every
    // built-in. The window commands must work for it all the same.
    std::shared_ptr<SimApp> shell(Mode mode = Mode::Normal, bool with_config = true)
    {
        RailShell shell;
        // A single monitor, 1920 by 1080 at scale 1.0, placed at the origin.
        shell.monitors = { monitor(0, 0, 1920, 1080, 1.0) };
        // Refuses every permission for every page and command.
        shell.permissions = [](std::string_view, PageOrigin, std::string_view, std::string_view) { return false; };
        if (!with_config)
            shell.config = std::nullopt;
        auto app = shell.build();
        // The window starts at (100, 50), sized 1000 by 700 physical pixels.
        app->sim_window("main")->modify([&](SimWindowState& state) {
            state.position = { 100, 50 };
            state.size = { 1000, 700 };
            state.maximized = mode == Mode::Zoomed;
            state.fullscreen = mode == Mode::Fullscreen;
        });
        return app;
    }

    // Invokes the command as the main window's page would, so its answer or rejection comes back
    // here.
    static CommandResult call(SimApp& app, std::string_view command) { return app.invoke_from("main", kConsoleUrl, command); }
};

}

// For a fullscreen window, the command drops always-on-top and leaves fullscreen instead of
// minimising. Any other window is just minimised. A failed fullscreen query is read as not
// fullscreen, so that window is minimised while it stays fullscreen. A failed always-on-top change
// is still listed but leaves the flag set.
TEST_F(WindowCommand, MinimizeLeavesFullscreenInsteadOfMinimising)
{
    struct Case {
        const char* name;
        Mode mode;
        const char* failing;
        Ops changes;
        bool minimized;
        bool fullscreen;
        bool always_on_top;
    };
    const Case cases[] = {
        { "normal window", Mode::Normal, nullptr, { "main.minimize()" }, true, false, true },
        { "zoomed window", Mode::Zoomed, nullptr, { "main.minimize()" }, true, false, true },
        { "fullscreen window", Mode::Fullscreen, nullptr, { "main.set_always_on_top(false)", "main.set_fullscreen(false)" }, false, false,
            false },
        { "fullscreen query fails: taken as not fullscreen", Mode::Fullscreen, "is_fullscreen", { "main.minimize()" }, true, true, true },
        { "always-on-top failure is ignored", Mode::Fullscreen, "set_always_on_top",
            { "main.set_always_on_top(false)", "main.set_fullscreen(false)" }, false, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = shell(c.mode);
        // Starting raised lets each case show whether the command lowers the window.
        app->sim_window("main")->modify([](SimWindowState& state) { state.always_on_top = true; });
        if (c.failing)
            app->fail_operation(c.failing, "failed");
        auto result = call(*app, "window_minimize");
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_EQ(*result, Json(nullptr));
        EXPECT_EQ(changes(*app), c.changes);
        auto state = app->sim_window("main")->snapshot();
        EXPECT_EQ(state.minimized, c.minimized);
        EXPECT_EQ(state.fullscreen, c.fullscreen);
        EXPECT_EQ(state.always_on_top, c.always_on_top);
    }
}

// Here "maximise" means fullscreen. A window that is not fullscreen enters fullscreen, is raised
// and is focused, and the answer is true. A fullscreen window is lowered and leaves fullscreen,
// and the answer is false. A zoomed window is unzoomed first, unless the zoom query fails, in
// which case no unzoom is tried.
TEST_F(WindowCommand, ToggleMaximizeSwitchesFullscreenAndAnswersTheNewState)
{
    struct Case {
        const char* name;
        Mode mode;
        const char* failing;
        Ops changes;
        bool answer;
    };
    const Case cases[] = {
        { "normal window enters fullscreen", Mode::Normal, nullptr,
            { "main.set_fullscreen(true)", "main.set_always_on_top(true)", "main.set_focus()" }, true },
        { "zoomed window unzooms first", Mode::Zoomed, nullptr,
            { "main.unmaximize()", "main.set_fullscreen(true)", "main.set_always_on_top(true)", "main.set_focus()" }, true },
        { "fullscreen window leaves it", Mode::Fullscreen, nullptr, { "main.set_always_on_top(false)", "main.set_fullscreen(false)" }, false },
        { "a failed maximised query counts as not zoomed", Mode::Zoomed, "is_maximized",
            { "main.set_fullscreen(true)", "main.set_always_on_top(true)", "main.set_focus()" }, true },
        { "unzoom failure is ignored", Mode::Zoomed, "unmaximize",
            { "main.unmaximize()", "main.set_fullscreen(true)", "main.set_always_on_top(true)", "main.set_focus()" }, true },
        { "focus failure is ignored", Mode::Normal, "set_focus",
            { "main.set_fullscreen(true)", "main.set_always_on_top(true)", "main.set_focus()" }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = shell(c.mode);
        if (c.failing)
            app->fail_operation(c.failing, "failed");
        auto result = call(*app, "window_toggle_maximize");
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_EQ(*result, Json(c.answer));
        EXPECT_EQ(changes(*app), c.changes);
        auto state = app->sim_window("main")->snapshot();
        EXPECT_EQ(state.fullscreen, c.answer);
        // With an operation failing, the always-on-top flag is left unchecked, because the failing
        // call may be the one that would have changed it.
        if (!c.failing) {
            EXPECT_EQ(state.always_on_top, c.answer);
        }
    }
}

// Each case sets only the window's width, which decides the snapped cases. At scale 1.0, a width
// of 365 counts as snapped and 1000 does not. The rail-snap case expects the window docked at the
// monitor's left edge. Query-only commands list no changes.
TEST_F(WindowCommand, QueriesAndPlainActionsAnswerWhatTheWindowDoes)
{
    struct Case {
        const char* name;
        Mode mode;
        std::uint32_t width;
        const char* command;
        Json answer;
        Ops changes;
    };
    const Case cases[] = {
        { "get_maximized is the fullscreen state", Mode::Fullscreen, 1000, "window_get_maximized", true, {} },
        { "a zoomed window is not 'maximised'", Mode::Zoomed, 1000, "window_get_maximized", false, {} },
        { "is_snapped on a narrow window", Mode::Normal, 365, "window_is_snapped", true, {} },
        { "is_snapped on a wide window", Mode::Normal, 1000, "window_is_snapped", false, {} },
        { "sync_rail_level raises a narrow window", Mode::Normal, 365, "window_sync_rail_level", true, { "main.set_always_on_top(true)" } },
        { "sync_rail_level lowers a wide window", Mode::Normal, 1000, "window_sync_rail_level", false, { "main.set_always_on_top(false)" } },
        { "toggle_rail_snap docks a wide window", Mode::Normal, 1000, "window_toggle_rail_snap", nullptr,
            { "main.set_size(365,980)", "main.set_position(0,36)", "main.set_visible_on_all_workspaces(false)",
                "main.set_always_on_top(true)" } },
        { "hide", Mode::Normal, 1000, "window_hide", nullptr, { "main.hide()" } },
        { "start_drag", Mode::Normal, 1000, "window_start_drag", nullptr, { "main.start_dragging()" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = shell(c.mode);
        app->sim_window("main")->modify([&](SimWindowState& state) { state.size.width = c.width; });
        auto result = call(*app, c.command);
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_EQ(*result, c.answer);
        EXPECT_EQ(changes(*app), c.changes);
    }
}

// Whichever operation fails, the command rejects with that operation's text unchanged. Best-effort
// steps are left out, because their failures are ignored.
TEST_F(WindowCommand, AFailingWindowOperationRejectsWithItsText)
{
    struct Case {
        const char* command;
        Mode mode;
        const char* failing;
    };
    const Case cases[] = {
        { "window_hide", Mode::Normal, "hide" },
        { "window_minimize", Mode::Normal, "minimize" },
        { "window_minimize", Mode::Fullscreen, "set_fullscreen" },
        { "window_start_drag", Mode::Normal, "start_dragging" },
        { "window_get_maximized", Mode::Normal, "is_fullscreen" },
        { "window_toggle_maximize", Mode::Normal, "is_fullscreen" },
        { "window_toggle_maximize", Mode::Normal, "set_fullscreen" },
        { "window_toggle_maximize", Mode::Fullscreen, "set_fullscreen" },
        { "window_is_snapped", Mode::Normal, "is_maximized" },
        { "window_is_snapped", Mode::Normal, "outer_size" },
        { "window_sync_rail_level", Mode::Normal, "scale_factor" },
        { "window_toggle_rail_snap", Mode::Normal, "outer_position" },
        { "window_toggle_rail_snap", Mode::Normal, "set_size" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " / " + c.failing);
        auto app = shell(c.mode);
        app->fail_operation(c.failing, "window \"main\" went away");
        auto result = call(*app, c.command);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, "window \"main\" went away");
    }

    // With no monitors, the rail snap rejects with the text from snap_to_rail itself.
    auto app = shell();
    app->set_monitors({});
    auto result = call(*app, "window_toggle_rail_snap");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "no monitors available");
}

// Shows that the permission table refusing a built-in to this page does not reach the window
// commands.
TEST_F(WindowCommand, CommandsAreNeverPermissionChecked)
{
    auto app = shell();
    // The same page is refused a built-in by the permission table...
    EXPECT_FALSE(call(*app, "plugin:window|is_maximized"));
    // ...while every window command answers.
    for (const char* command : { "window_hide", "window_minimize", "window_is_snapped", "window_start_drag", "window_get_maximized",
             "window_sync_rail_level", "window_toggle_maximize", "window_toggle_rail_snap" })
        EXPECT_TRUE(call(*app, command)) << command;
}

// Without a rail configuration, all three rail commands reject with the same text before touching
// the window. Commands that need no configuration still work.
TEST_F(WindowCommand, RailCommandsRejectWhenRailConfigIsNotManaged)
{
    auto app = shell(Mode::Normal, false);
    for (const char* command : { "window_is_snapped", "window_sync_rail_level", "window_toggle_rail_snap" }) {
        auto result = call(*app, command);
        ASSERT_FALSE(result) << command;
        EXPECT_EQ(result.error().text, "RailConfig not in managed state");
    }
    EXPECT_EQ(changes(*app), Ops {});
    EXPECT_TRUE(call(*app, "window_hide")) << "the other commands need no configuration";
}
