/*
 * Tests the rail's snap, restore and level-sync logic against the simulated shell, checking both
 * the exact sequence of window changes and the geometry kept in the process-wide pre-snap cell.
 * Each test builds a fresh app through RailShell, places "main" in physical pixels, then calls
 * snap_to_rail, pick_monitor, is_snapped, toggle_rail_snap or sync_rail_window_level and compares
 * changes() or window snapshots. The pre-snap cell outlives any one app, so the fixture empties it
 * around every test. Tests that inject failures with fail_operation check which errors propagate
 * and which are swallowed.
 */
#include "rail_sim.h"

using namespace rail_test;

namespace {

using Ops = std::vector<std::string>;

class RailSnap : public ::testing::Test {
protected:
    // The cell is shared process state; resetting it before and after each test keeps geometry
    // saved by one test from turning another test's snap into a restore or the other way round.
    void SetUp() override { pre_snap_cell().reset(); }
    void TearDown() override { pre_snap_cell().reset(); }

    // A 1920 x 1080 monitor at scale 1 and an ordinary 1000 x 700 window at
    // (100, 50) on it.
    std::shared_ptr<SimApp> ordinary_window_at_scale_1()
    {
        RailShell shell;
        // At scale 1 physical and logical pixels coincide, so expected sizes and positions can be
        // read straight off these numbers.
        shell.monitors = { monitor(0, 0, 1920, 1080, 1.0) };
        auto app = shell.build();
        place(*app->sim_window("main"), { 100, 50 }, { 1000, 700 });
        return app;
    }
};

}

// Every expected value follows one pattern: width 365 logical, height equal to the monitor's
// logical height minus 100, y equal to its logical y plus 36, and x equal to its logical x on the
// left or x + width - 365 on the right. For example, 2560x1600 at scale 2 is 1280x800 logical,
// which gives 365x700 at (0,36) or at (915,36).
TEST_F(RailSnap, SnapPlacesTheRailOnTheMonitorsFullArea)
{
    struct Case {
        const char* name;
        std::vector<Monitor> monitors;
        std::size_t window_monitor;
        RailSide side;
        Ops expected;
    };
    // Heights 90 and 100 check that subtracting the insets clamps at 0 instead of wrapping an
    // unsigned value. The 300-wide monitor shows the right-side x going negative (300 - 365 = -65)
    // rather than being clamped. In the fractional case x is -911 + 910 - 365 = -366 and height is
    // 512 - 100 = 412.
    const Case cases[] = {
        { "2560x1600 at scale 2, left", { monitor(0, 0, 2560, 1600, 2.0) }, 0, RailSide::Left,
            { "main.set_size(365,700)", "main.set_position(0,36)" } },
        { "2560x1600 at scale 2, right", { monitor(0, 0, 2560, 1600, 2.0) }, 0, RailSide::Right,
            { "main.set_size(365,700)", "main.set_position(915,36)" } },
        { "second monitor to the left at negative coordinates", { monitor(0, 0, 2560, 1600, 2.0), monitor(-2880, 0, 2880, 1800, 2.0) }, 1,
            RailSide::Left, { "main.set_size(365,800)", "main.set_position(-1440,36)" } },
        { "logical height 90 asks for height 0, not a wrapped-around one", { monitor(0, 0, 1920, 90, 1.0) }, 0, RailSide::Left,
            { "main.set_size(365,0)", "main.set_position(0,36)" } },
        { "logical height equal to the insets", { monitor(0, 0, 1920, 100, 1.0) }, 0, RailSide::Left,
            { "main.set_size(365,0)", "main.set_position(0,36)" } },
        { "monitor narrower than the rail, right side: negative offset", { monitor(0, 0, 300, 1000, 1.0) }, 0, RailSide::Right,
            { "main.set_size(365,900)", "main.set_position(-65,36)" } },
        // W = 910 (910.67), H = 512, X = -911 (toward zero, not -912), Y = 0
        // (-0.67): each quantity is truncated on its own.
        { "fractional scale truncates each quantity toward zero", { monitor(-1367, -1, 1366, 768, 1.5) }, 0, RailSide::Right,
            { "main.set_size(365,412)", "main.set_position(-366,36)" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RailShell shell;
        shell.monitors = c.monitors;
        auto app = shell.build();
        const Monitor& target = c.monitors[c.window_monitor];
        // A small window 5 pixels inside the target monitor makes that monitor the window's
        // current one, so the rail lands there and not on the primary.
        place(*app->sim_window("main"), { target.position.x + 5, target.position.y + 5 }, { 20, 20 });
        RailConfig config;
        config.side = c.side;
        // The config is passed in directly, so the side under test is the only setting that
        // differs from the default.
        ASSERT_TRUE(snap_to_rail(*app->get_window("main"), config));
        EXPECT_EQ(changes(*app), c.expected);
    }
}

// Expected order: the monitor holding the window, else the primary, else the first listed, else
// none. expected_x tells which of A (x 0) or B (x 1920) was returned.
TEST_F(RailSnap, PickMonitorFallsBackToPrimaryThenToTheFirst)
{
    // Two monitors side by side at scale 1: A at x 0, B at x 1920.
    const std::vector<Monitor> two = { monitor(0, 0, 1920, 1080, 1.0), monitor(1920, 0, 2560, 1440, 1.0) };
    struct Case {
        const char* name;
        std::size_t primary;
        PhysicalPosition window_at;
        const char* failing_query;
        std::optional<std::int32_t> expected_x;
    };
    // Position (9000, 9000) lies outside both monitors, so there is no current one. Primary index
    // 7 names neither monitor, which gives the no-primary case.
    const Case cases[] = {
        { "the window's own monitor first", 0, { 2000, 100 }, nullptr, 1920 },
        { "off every monitor: the primary", 1, { 9000, 9000 }, nullptr, 1920 },
        { "current monitor query fails: the primary", 1, { 100, 100 }, "current_monitor", 1920 },
        { "no current and no primary: the first of all", 7, { 9000, 9000 }, nullptr, 0 },
        { "no current, primary query fails: the first of all", 1, { 9000, 9000 }, "primary_monitor", 0 },
        { "every query fails: none", 1, { 9000, 9000 }, "available_monitors", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = RailShell {}.build();
        app->set_monitors(two, c.primary);
        place(*app->sim_window("main"), c.window_at, { 20, 20 });
        // Failing available_monitors alone would leave the other two queries working, so the last
        // case fails all three and exhausts every fallback.
        if (c.failing_query) {
            app->fail_operation(c.failing_query, "query failed");
            if (std::string(c.failing_query) == "available_monitors") {
                app->fail_operation("current_monitor", "query failed");
                app->fail_operation("primary_monitor", "query failed");
            }
        }
        auto picked = pick_monitor(*app->get_window("main"));
        ASSERT_EQ(picked.has_value(), c.expected_x.has_value());
        if (picked) {
            EXPECT_EQ(picked->position.x, *c.expected_x);
        }
    }
}

TEST_F(RailSnap, NoMonitorFailsAndLeavesTheWindowAlone)
{
    RailShell shell;
    shell.monitors = {};
    auto app = shell.build();
    // With no monitors there is nowhere to snap, so the call must fail with this text before
    // issuing any window change.
    auto status = snap_to_rail(*app->get_window("main"), RailConfig {});
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text, "no monitors available");
    EXPECT_EQ(changes(*app), Ops {});
}

// is_snapped truncates physical width / scale to a whole logical width and counts the window as
// snapped at 800 or less. For example, 1601 at scale 2 is 800.5, which truncates to 800 and
// counts. A maximised window is never snapped, whatever its width.
TEST_F(RailSnap, IsSnappedComparesTheTruncatedLogicalWidth)
{
    struct Case {
        const char* name;
        double scale;
        std::uint32_t physical_width;
        bool maximized;
        bool expected;
    };
    const Case cases[] = {
        { "800 wide counts as snapped", 1.0, 800, false, true },
        { "801 wide does not", 1.0, 801, false, false },
        { "800.5 truncates to 800", 2.0, 1601, false, true },
        { "801 at scale 2", 2.0, 1602, false, false },
        { "maximised is never snapped, however narrow", 1.0, 365, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RailShell shell;
        shell.monitors = { monitor(0, 0, 3840, 2160, c.scale) };
        auto app = shell.build();
        app->sim_window("main")->modify([&](SimWindowState& state) {
            state.position = { 0, 0 };
            state.size = { c.physical_width, 1000 };
            state.maximized = c.maximized;
        });
        auto snapped = is_snapped(*app->get_window("main"), RailConfig {});
        ASSERT_TRUE(snapped);
        EXPECT_EQ(*snapped, c.expected);
    }
}

TEST_F(RailSnap, ToggleTwiceRestoresTheEarlierGeometry)
{
    auto app = RailShell {}.build(); // 2560 x 1600 at scale 2
    auto sim = app->sim_window("main");
    auto window = app->get_window("main");
    place(*sim, { 200, 100 }, { 2000, 1400 }); // logical 1000 x 700 at (100, 50)

    // The first toggle snaps. At 1280x800 logical the rail is 365x700 at (0,36), which is 730x1400
    // at (0,72) physical, and the window is raised above others. The cell keeps the earlier
    // geometry in logical units.
    ASSERT_TRUE(toggle_rail_snap(*window, RailConfig {}));
    auto docked = sim->snapshot();
    EXPECT_EQ(docked.size, (PhysicalSize { 730, 1400 }));
    EXPECT_EQ(docked.position, (PhysicalPosition { 0, 72 }));
    EXPECT_TRUE(docked.always_on_top);
    EXPECT_FALSE(docked.on_all_workspaces);
    EXPECT_EQ(pre_snap_cell().load(), (PreSnapGeom { 1000, 700, 100, 50 }));

    app->clear_operations();
    // The restore clears the rail's window flags before sizing, then sets size and position in
    // logical units. Scale 2 turns these back into the original 2000x1400 at (200,100).
    ASSERT_TRUE(toggle_rail_snap(*window, RailConfig {}));
    EXPECT_EQ(changes(*app),
        (Ops { "main.set_visible_on_all_workspaces(false)", "main.set_always_on_top(false)", "main.set_resizable(true)",
            "main.set_size(1000,700)", "main.set_position(100,50)" }));
    auto restored = sim->snapshot();
    EXPECT_EQ(restored.size, (PhysicalSize { 2000, 1400 }));
    EXPECT_EQ(restored.position, (PhysicalPosition { 200, 100 }));
    EXPECT_FALSE(restored.always_on_top);
    EXPECT_EQ(pre_snap_cell().load(), (PreSnapGeom { 1000, 700, 100, 50 })) << "a restore reads the cell without emptying it";

    // A third and a fourth toggle work from the geometry saved by the third.
    place(*sim, { 400, 300 }, { 1800, 1000 });
    // The window now measures 900 logical wide, past the limit, so this toggle snaps again and
    // overwrites the cell. The next toggle restores that new geometry.
    ASSERT_TRUE(toggle_rail_snap(*window, RailConfig {}));
    EXPECT_EQ(sim->snapshot().size.width, 730u);
    ASSERT_TRUE(toggle_rail_snap(*window, RailConfig {}));
    EXPECT_EQ(sim->snapshot().size, (PhysicalSize { 1800, 1000 }));
    EXPECT_EQ(sim->snapshot().position, (PhysicalPosition { 400, 300 }));
}

TEST_F(RailSnap, ToggleOnAMaximisedWindowUnmaximisesThenSnapsEvenWhenNarrow)
{
    auto app = RailShell {}.build();
    auto sim = app->sim_window("main");
    auto window = app->get_window("main");
    place(*sim, { 100, 80 }, { 600, 1000 }); // 300 logical: narrow enough to count as docked
    ASSERT_TRUE(window->maximize());
    app->clear_operations();

    // A maximised window counts as not snapped even at 300 logical wide, so the toggle snaps. It
    // unmaximises first and sets size and position before the workspace and always-on-top flags.
    // The cell holds the geometry placed before maximising, halved to logical units, not the
    // maximised one.
    ASSERT_TRUE(toggle_rail_snap(*window, RailConfig {}));
    EXPECT_EQ(changes(*app),
        (Ops { "main.unmaximize()", "main.set_size(365,700)", "main.set_position(0,36)", "main.set_visible_on_all_workspaces(false)",
            "main.set_always_on_top(true)" }));
    EXPECT_EQ(pre_snap_cell().load(), (PreSnapGeom { 300, 500, 50, 40 }));
}

TEST_F(RailSnap, RestoreWithNothingSavedGivesTheRestoreSizeCentred)
{
    auto app = ordinary_window_at_scale_1();
    auto sim = app->sim_window("main");
    place(*sim, { 0, 36 }, { 365, 980 });

    // The 365-wide window counts as snapped. With an empty cell, the restore falls back to
    // 1280x820 and centres it: (1920-1280)/2 = 320 and (1080-820)/2 = 130.
    ASSERT_TRUE(toggle_rail_snap(*app->get_window("main"), RailConfig {}));
    EXPECT_EQ(changes(*app),
        (Ops { "main.set_visible_on_all_workspaces(false)", "main.set_always_on_top(false)", "main.set_resizable(true)",
            "main.set_size(1280,820)", "main.center()" }));
    EXPECT_EQ(sim->snapshot().size, (PhysicalSize { 1280, 820 }));
    EXPECT_EQ(sim->snapshot().position, (PhysicalPosition { 320, 130 }));
    EXPECT_TRUE(sim->snapshot().resizable);
}

TEST_F(RailSnap, ANarrowSavedGeometryIsRestoredOnEveryToggle)
{
    auto app = ordinary_window_at_scale_1();
    auto sim = app->sim_window("main");
    ASSERT_TRUE(pre_snap_cell().store({ 700, 500, 10, 20 }));
    place(*sim, { 0, 36 }, { 365, 980 });
    // The saved 700 is under the 800 limit, so after a restore the window still counts as snapped
    // and the next toggle restores again instead of snapping. Restores leave the cell full, so
    // both passes land on 700x500 at (10,20).
    for (int toggle = 0; toggle < 2; ++toggle) {
        ASSERT_TRUE(toggle_rail_snap(*app->get_window("main"), RailConfig {}));
        EXPECT_EQ(sim->snapshot().size, (PhysicalSize { 700, 500 }));
        EXPECT_EQ(sim->snapshot().position, (PhysicalPosition { 10, 20 }));
        EXPECT_FALSE(sim->snapshot().always_on_top);
    }
}

TEST_F(RailSnap, AWidenedRailWindowSnapsAgainAndReplacesTheSavedGeometry)
{
    auto app = ordinary_window_at_scale_1();
    auto sim = app->sim_window("main");
    auto window = app->get_window("main");
    ASSERT_TRUE(toggle_rail_snap(*window, RailConfig {}));
    ASSERT_EQ(pre_snap_cell().load(), (PreSnapGeom { 1000, 700, 100, 50 }));

    // The user drags the docked window wider than the snapped limit.
    place(*sim, { 0, 36 }, { 900, 980 });
    // 900 is past the 800 limit, so the docked window is treated as undocked. It snaps again and
    // stores the widened geometry, which the following toggle restores.
    ASSERT_TRUE(toggle_rail_snap(*window, RailConfig {}));
    EXPECT_EQ(sim->snapshot().size, (PhysicalSize { 365, 980 })) << "snapped again rather than restored";
    EXPECT_EQ(pre_snap_cell().load(), (PreSnapGeom { 900, 980, 0, 36 }));

    ASSERT_TRUE(toggle_rail_snap(*window, RailConfig {}));
    EXPECT_EQ(sim->snapshot().size, (PhysicalSize { 900, 980 }));
    EXPECT_EQ(sim->snapshot().position, (PhysicalPosition { 0, 36 }));
}

TEST_F(RailSnap, APoisonedCellNeverStopsAToggle)
{
    auto app = ordinary_window_at_scale_1();
    auto sim = app->sim_window("main");
    auto window = app->get_window("main");
    ASSERT_TRUE(toggle_rail_snap(*window, RailConfig {})); // saves 1000 x 700 at (100, 50)
    // A poisoned cell cannot be read. Restore then behaves as if nothing was saved, and snapping
    // skips the save.
    pre_snap_cell().poison();

    // Restoring treats the cell as empty.
    app->clear_operations();
    ASSERT_TRUE(toggle_rail_snap(*window, RailConfig {}));
    EXPECT_EQ(sim->snapshot().size, (PhysicalSize { 1280, 820 }));
    EXPECT_EQ(sim->snapshot().position, (PhysicalPosition { 320, 130 }));

    // Snapping goes ahead without saving.
    place(*sim, { 500, 200 }, { 1100, 600 });
    ASSERT_TRUE(toggle_rail_snap(*window, RailConfig {}));
    EXPECT_EQ(sim->snapshot().size, (PhysicalSize { 365, 980 }));
    EXPECT_TRUE(sim->snapshot().always_on_top);
    // The cell staying poisoned shows the snap neither stored into it nor reset it.
    EXPECT_TRUE(pre_snap_cell().is_poisoned());

    ASSERT_TRUE(toggle_rail_snap(*window, RailConfig {}));
    EXPECT_EQ(sim->snapshot().size, (PhysicalSize { 1280, 820 }));
    EXPECT_EQ(sim->snapshot().position, (PhysicalPosition { 320, 130 }));
}

TEST_F(RailSnap, ToggleHandsOnFailuresExceptTheIgnoredOnes)
{
    struct Case {
        const char* name;
        bool docked_before; // restore rather than snap
        const char* failing;
        std::optional<std::string> error; // none: the toggle succeeds
    };
    // Failures of the state queries, and of sizing or positioning onto the rail, end the toggle
    // with that operation's error text. The flag changes after a snap, and every step of a
    // restore, are best effort and leave the toggle successful.
    const Case cases[] = {
        { "maximised query", false, "is_maximized", "e:is_maximized" },
        { "scale factor", false, "scale_factor", "e:scale_factor" },
        { "outer size", false, "outer_size", "e:outer_size" },
        { "outer position", false, "outer_position", "e:outer_position" },
        { "size on the rail", false, "set_size", "e:set_size" },
        { "position on the rail", false, "set_position", "e:set_position" },
        { "always on top after a snap", false, "set_always_on_top", std::nullopt },
        { "workspaces after a snap", false, "set_visible_on_all_workspaces", std::nullopt },
        { "restore size", true, "set_size", std::nullopt },
        { "restore centring", true, "center", std::nullopt },
        { "restore resizable", true, "set_resizable", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one test, so each needs an empty cell: a docked window then restores to
        // the default size, and an ordinary one snaps from a known state.
        pre_snap_cell().reset();
        auto app = ordinary_window_at_scale_1();
        // A width of 365 is under the limit, so this case takes the restore path.
        if (c.docked_before)
            place(*app->sim_window("main"), { 0, 36 }, { 365, 980 });
        app->fail_operation(c.failing, std::string("e:") + c.failing);
        auto status = toggle_rail_snap(*app->get_window("main"), RailConfig {});
        if (c.error) {
            ASSERT_FALSE(status);
            EXPECT_EQ(status.error().text, *c.error);
        } else {
            EXPECT_TRUE(status) << status.error().text;
        }
    }

    // A snap that fails half-way keeps the geometry it saved.
    pre_snap_cell().reset();
    auto app = ordinary_window_at_scale_1();
    app->fail_operation("set_position", "window gone");
    // set_position fails after set_size has run. The geometry saved before sizing survives, and
    // always-on-top stays off.
    ASSERT_FALSE(toggle_rail_snap(*app->get_window("main"), RailConfig {}));
    EXPECT_EQ(pre_snap_cell().load(), (PreSnapGeom { 1000, 700, 100, 50 }));
    EXPECT_FALSE(app->sim_window("main")->snapshot().always_on_top);
}

TEST_F(RailSnap, LevelFollowsTheSnappedStateAfterEveryManualResize)
{
    // The handler runs sync_rail_window_level with the managed config on every Resized or Moved
    // event for "main", so always-on-top should track is_snapped after each step: 1000 drops the
    // level, 800 raises it, and maximised drops it whatever the width.
    RailShell shell;
    shell.monitors = { monitor(0, 0, 1920, 1080, 1.0) };
    // The shell's window-event handler: level sync after every resize and
    // move of "main", result ignored.
    shell.on_window_event = [](App& app, const std::shared_ptr<Window>& window, WindowEvent& event) {
        if (window->label() == "main" && (event.kind == WindowEventKind::Resized || event.kind == WindowEventKind::Moved))
            (void)sync_rail_window_level(*window, app.state<RailConfig>());
    };
    auto app = shell.build();
    auto sim = app->sim_window("main");
    place(*sim, { 100, 50 }, { 1000, 700 });
    ASSERT_TRUE(toggle_rail_snap(*app->get_window("main"), RailConfig {}));
    ASSERT_TRUE(sim->snapshot().always_on_top);

    struct Step {
        const char* name;
        std::uint32_t width;
        bool maximized;
        WindowEventKind event;
        bool always_on_top;
    };
    const Step steps[] = {
        { "widened by hand to 1000", 1000, false, WindowEventKind::Resized, false },
        { "narrowed to the limit", 800, false, WindowEventKind::Resized, true },
        { "moved while narrow", 800, false, WindowEventKind::Moved, true },
        { "zoomed by the platform", 800, true, WindowEventKind::Resized, false },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        sim->modify([&](SimWindowState& state) {
            state.size.width = step.width;
            state.maximized = step.maximized;
        });
        // The state is changed first and the event fired afterwards, so the handler sees the new
        // width and maximised flag.
        app->fire_window_event("main", step.event);
        EXPECT_EQ(sim->snapshot().always_on_top, step.always_on_top);
    }
}

TEST_F(RailSnap, LevelSyncHandsOnAFailedQueryAndChangesNothing)
{
    auto app = ordinary_window_at_scale_1();
    app->fail_operation("outer_size", "window gone");
    // A failing outer_size makes the sync return that error without issuing any change.
    auto synced = sync_rail_window_level(*app->get_window("main"), RailConfig {});
    ASSERT_FALSE(synced);
    EXPECT_EQ(synced.error().text, "window gone");
    EXPECT_EQ(changes(*app), Ops {});

    // The level itself is best effort.
    app->clear_failures();
    app->fail_operation("set_always_on_top", "not now");
    place(*app->sim_window("main"), { 0, 36 }, { 365, 980 });
    // With set_always_on_top failing, the sync still reports true, the snapped state of a 365-wide
    // window, rather than the failure.
    EXPECT_EQ(sync_rail_window_level(*app->get_window("main"), RailConfig {}), true);
}

TEST(RailSide, TextualFormIsTheVariantName)
{
    EXPECT_EQ(to_string(RailSide::Left), "Left");
    EXPECT_EQ(to_string(RailSide::Right), "Right");
}

// A zero scale saturates to the type's extreme in the sign of the input, and so does a tiny
// positive one. NaN and negative scales give 0 for lengths. -3 / 2 = -1.5 truncates toward zero to
// -1.
TEST(RailConversions, NonsensicalScaleFactorsSaturateInsteadOfOverflowing)
{
    EXPECT_EQ(to_logical_length(100, 0.0), std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(to_logical_length(100, std::nan("")), 0u);
    EXPECT_EQ(to_logical_length(100, -1.0), 0u);
    EXPECT_EQ(to_logical_coordinate(-100, 0.0), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(to_logical_coordinate(100, 1e-12), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(to_logical_coordinate(-3, 2.0), -1) << "toward zero, not down";
}
