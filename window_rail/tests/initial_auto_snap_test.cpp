/*
 * Tests the initial auto-snap in two layers. The first is the AutoSnapRun state machine, fed
 * scripted outcomes. Its first attempt is immediate and every later one waits 80 ms. It settles
 * when two attempts in a row find the window snapped, and gives up after 80 attempts. It logs the
 * first failure and every tenth, and adds the last error to the give-up line. The second layer is
 * run_initial_auto_snap against a simulated app, with pauses recorded instead of slept. The last
 * tests cover the flag for a hidden start, which owes one snap to the first time the window
 * surfaces.
 */
#include "ambrel_window_rail/initial_auto_snap.h"

#include "rail_sim.h"
#include "webshell/sim/sim_spawner.h"

using namespace rail_test;

namespace {

using Lines = std::vector<std::string>;

// Line logged for a failed attempt, e.g. attempt 10 with "busy" ends in "attempt 10 failed: busy".
std::string failure_line(int attempt, const std::string& text)
{
    return "[ambrel_window_rail] auto-snap attempt " + std::to_string(attempt) + " failed: " + text;
}

// The 6400 ms is 80 attempts times 80 ms, although a run that gives up pauses only 79 times.
const std::string kGiveUpLine = "[ambrel_window_rail] auto-snap did not settle after 80 attempts (6400 ms)";

// Runs the auto-snap on the test's thread: pauses are counted, not slept.
struct Recorder {
    Lines lines;
    std::vector<std::chrono::milliseconds> pauses;
    // Called at each pause with the number of pauses so far, to let a test
    // act between attempts.
    std::function<void(std::size_t)> between_attempts;

    AutoSnapEnv env()
    {
        return AutoSnapEnv {
            [this](std::stop_token, std::chrono::milliseconds pause) {
                pauses.push_back(pause);
                if (between_attempts)
                    between_attempts(pauses.size());
                return Wake::TimedOut;
            },
            [this](std::string_view line) { lines.emplace_back(line); },
        };
    }
};

// Feeds a run a scripted sequence of outcomes and collects its steps.
struct Script {
    std::vector<AutoSnapVerdict> verdicts;
    Lines lines;
    int last_attempt = 0;
};

// Feeds each outcome by the current attempt number. It checks that a next wait appears exactly
// when the verdict is NextAttempt and is always 80 ms, and returns once a step carries no wait.
Script play(const std::function<AutoSnapAttempt(int attempt)>& outcome_of, RailSide side = RailSide::Left)
{
    Script script;
    AutoSnapRun run(side);
    EXPECT_EQ(run.first_wait(), std::chrono::milliseconds(0)) << "the first attempt is made at once";
    for (;;) {
        script.last_attempt = run.attempt();
        auto step = run.step(outcome_of(run.attempt()));
        script.verdicts.push_back(step.actions.verdict);
        script.lines.insert(script.lines.end(), step.actions.lines.begin(), step.actions.lines.end());
        EXPECT_EQ(step.next_wait.has_value(), step.actions.verdict == AutoSnapVerdict::NextAttempt);
        if (!step.next_wait)
            return script;
        EXPECT_EQ(*step.next_wait, std::chrono::milliseconds(80));
    }
}

// The first field is the failure text, empty on success. The second says whether the window then
// counted as snapped.
AutoSnapAttempt snapped()
{
    return { std::nullopt, true };
}
AutoSnapAttempt not_snapped()
{
    return { std::nullopt, false };
}
AutoSnapAttempt failed(std::string text)
{
    return { std::move(text), false };
}

}

TEST(AutoSnapRun, SettlesOnTheSecondSnapInARow)
{
    struct Case {
        const char* name;
        std::function<AutoSnapAttempt(int)> outcome_of;
        RailSide side;
        int settled_on;
        Lines lines;
    };
    // In "moved away once", attempt 1 snaps, 2 does not, and 3 and 4 snap, so the run settles on
    // 4. A failure breaks the streak the same way.
    const Case cases[] = {
        { "snapped at once", [](int) { return snapped(); }, RailSide::Left, 2,
            { "[ambrel_window_rail] auto-snap settled on attempt 2 (side=Left)" } },
        { "right side", [](int) { return snapped(); }, RailSide::Right, 2,
            { "[ambrel_window_rail] auto-snap settled on attempt 2 (side=Right)" } },
        { "moved away once after attempt 1", [](int n) { return n == 2 ? not_snapped() : snapped(); }, RailSide::Left, 4,
            { "[ambrel_window_rail] auto-snap settled on attempt 4 (side=Left)" } },
        { "a failed snap breaks the streak", [](int n) { return n == 2 ? failed("busy") : snapped(); }, RailSide::Left, 4,
            { "[ambrel_window_rail] auto-snap settled on attempt 4 (side=Left)" } },
        { "the first attempt's failure is logged", [](int n) { return n == 1 ? failed("no monitors available") : snapped(); }, RailSide::Left,
            3, { failure_line(1, "no monitors available"), "[ambrel_window_rail] auto-snap settled on attempt 3 (side=Left)" } },
        { "settling on the very last attempt", [](int n) { return n >= 79 ? snapped() : not_snapped(); }, RailSide::Left, 80,
            { "[ambrel_window_rail] auto-snap settled on attempt 80 (side=Left)" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = play(c.outcome_of, c.side);
        EXPECT_EQ(script.verdicts.back(), AutoSnapVerdict::Settled);
        EXPECT_EQ(script.last_attempt, c.settled_on);
        EXPECT_EQ(script.lines, c.lines);
    }
}

TEST(AutoSnapRun, GivesUpAfterEightyAttempts)
{
    Lines every_failure_logged = { failure_line(1, "no monitors available") };
    for (int n = 10; n <= 80; n += 10)
        every_failure_logged.push_back(failure_line(n, "no monitors available"));
    every_failure_logged.push_back(kGiveUpLine + ": last error: no monitors available");

    struct Case {
        const char* name;
        std::function<AutoSnapAttempt(int)> outcome_of;
        Lines lines;
    };
    // In the suffix case, attempts 5 and 7 fail but are not logged, since neither is the first
    // attempt nor a tenth. The give-up line still carries "second".
    const Case cases[] = {
        { "every snap fails: attempts 1, 10, 20 ... 80 logged, with the last error", [](int) { return failed("no monitors available"); },
            every_failure_logged },
        { "snaps succeed but the window never counts as snapped: no suffix", [](int) { return not_snapped(); }, { kGiveUpLine } },
        { "alternating never settles", [](int n) { return n % 2 ? snapped() : not_snapped(); }, { kGiveUpLine } },
        { "the suffix keeps the last failure even after later good snaps",
            [](int n) { return n == 5 ? failed("first") : n == 7 ? failed("second") : not_snapped(); },
            { kGiveUpLine + ": last error: second" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = play(c.outcome_of);
        EXPECT_EQ(script.verdicts.back(), AutoSnapVerdict::GaveUp);
        EXPECT_EQ(script.last_attempt, 80);
        EXPECT_EQ(script.verdicts.size(), 80u);
        EXPECT_EQ(script.lines, c.lines);
    }
}

// The pending-snap flag is process-wide, so it is drained before and after each test.
class AutoSnap : public ::testing::Test {
protected:
    void SetUp() override { (void)take_pending_initial_snap(); }
    void TearDown() override { (void)take_pending_initial_snap(); }
};

// The window starts on all workspaces, so the test can see that flag cleared when the run settles.
// Two snap attempts with one 80 ms pause between them come before the level change. The pre-snap
// cell stays empty throughout.
TEST_F(AutoSnap, SettlesOnAttemptTwoAndPutsTheWindowAboveOthers)
{
    auto app = RailShell {}.build();
    app->sim_window("main")->modify([](SimWindowState& state) { state.on_all_workspaces = true; });
    Recorder recorder;
    run_initial_auto_snap({}, app, *app->get_window("main"), recorder.env());

    EXPECT_EQ(recorder.lines, (Lines { "[ambrel_window_rail] auto-snap settled on attempt 2 (side=Left)" }));
    EXPECT_EQ(recorder.pauses, (std::vector<std::chrono::milliseconds> { std::chrono::milliseconds(80) }));
    EXPECT_EQ(changes(*app),
        (Lines { "main.set_size(365,700)", "main.set_position(0,36)", "main.set_size(365,700)", "main.set_position(0,36)",
            "main.set_visible_on_all_workspaces(false)", "main.set_always_on_top(true)" }));
    EXPECT_FALSE(pre_snap_cell().load()) << "the auto-snap never fills the pre-snap cell";
}

TEST_F(AutoSnap, SettlesLaterWhenThePlatformMovesTheWindowAwayOnce)
{
    // The window-state store restores the previous run's size just after the
    // second snap, so that attempt finds the window off the rail.
    int resizes = 0;
    RailShell shell;
    // Counts Resized events and, on the second, grows the window. That is the resize from the
    // second attempt's set_size.
    shell.on_window_event = [&](App&, const std::shared_ptr<Window>& window, WindowEvent& event) {
        if (event.kind == WindowEventKind::Resized && ++resizes == 2)
            std::static_pointer_cast<SimWindow>(window)->modify([](SimWindowState& state) { state.size = { 2560, 1640 }; });
    };
    auto app = shell.build();
    app->set_emit_geometry_events(true);
    Recorder recorder;
    run_initial_auto_snap({}, app, *app->get_window("main"), recorder.env());

    // Attempt 2 finds the window off the rail, attempts 3 and 4 snap in a row, and the run settles
    // after three pauses.
    EXPECT_EQ(recorder.lines, (Lines { "[ambrel_window_rail] auto-snap settled on attempt 4 (side=Left)" }));
    EXPECT_EQ(recorder.pauses.size(), 3u);
    EXPECT_EQ(app->sim_window("main")->snapshot().size, (PhysicalSize { 730, 1400 }));
}

// With no monitors, every attempt fails before any change is requested. Attempt 1 and each tenth
// are logged, and 79 pauses pass before the run gives up.
TEST_F(AutoSnap, WithNoMonitorLogsEveryTenthFailureAndTheLastError)
{
    RailShell shell;
    shell.monitors = {};
    auto app = shell.build();
    Recorder recorder;
    run_initial_auto_snap({}, app, *app->get_window("main"), recorder.env());

    Lines expected = { failure_line(1, "no monitors available") };
    for (int n = 10; n <= 80; n += 10)
        expected.push_back(failure_line(n, "no monitors available"));
    expected.push_back(kGiveUpLine + ": last error: no monitors available");
    EXPECT_EQ(recorder.lines, expected);
    EXPECT_EQ(recorder.pauses.size(), 79u) << "the message names 6400 ms, but the run pauses 79 times";
    EXPECT_EQ(changes(*app), Lines {});
}

// A maximised window never counts as snapped, so the run gives up without an error suffix and
// never raises the window.
TEST_F(AutoSnap, AWindowThatNeverCountsAsSnappedGivesUpWithoutTheSuffix)
{
    auto app = RailShell {}.build();
    // The platform keeps the window maximised.
    app->sim_window("main")->modify([](SimWindowState& state) { state.maximized = true; });
    Recorder recorder;
    run_initial_auto_snap({}, app, *app->get_window("main"), recorder.env());

    EXPECT_EQ(recorder.lines, (Lines { kGiveUpLine }));
    EXPECT_FALSE(app->sim_window("main")->snapshot().always_on_top);
}

TEST_F(AutoSnap, AWindowClosedDuringTheRunGivesUpWithTheLastError)
{
    auto app = RailShell {}.build();
    Recorder recorder;
    // Destroys the window during the first pause, after attempt 1 has already succeeded, so
    // attempt 1 is never logged as a failure.
    recorder.between_attempts = [&](std::size_t pauses) {
        if (pauses == 1)
            app->sim_window("main")->modify([](SimWindowState& state) { state.destroyed = true; });
    };
    auto window = app->get_window("main");
    run_initial_auto_snap({}, app, *window, recorder.env());

    // A destroyed window answers no monitor query, so every later snap
    // finds no monitor.
    Lines expected;
    for (int n = 10; n <= 80; n += 10)
        expected.push_back(failure_line(n, "no monitors available"));
    expected.push_back(kGiveUpLine + ": last error: no monitors available");
    EXPECT_EQ(recorder.lines, expected);
}

// Without a configuration, the run logs once and gives up at once. No window operation is made at
// all, queries included.
TEST_F(AutoSnap, WithoutRailConfigItLogsOnceAndDoesNothing)
{
    RailShell shell;
    shell.config = std::nullopt;
    auto app = shell.build();
    Recorder recorder;
    run_initial_auto_snap({}, app, *app->get_window("main"), recorder.env());

    EXPECT_EQ(recorder.lines,
        (Lines { "[ambrel_window_rail] schedule_initial_auto_snap: RailConfig not in managed state \u2014 did the consumer call .manage()?" }));
    EXPECT_EQ(app->operations(), Lines {});
}

// The snap is scheduled onto a simulated thread named "initial-auto-snap" and runs only when the
// test asks. The first surfacing takes the armed flag and schedules one run. Later surfacings find
// the flag already taken, so no thread is held and nothing changes.
TEST_F(AutoSnap, AHiddenStartSnapsOnceOnTheFirstSurfacing)
{
    webshell::sim::SimSpawner threads;
    RailShell shell;
    shell.spawner = &threads;
    auto app = shell.build();

    // Runs scheduled on the application's threads report here; pauses are
    // skipped.
    Lines lines;
    auto env = AutoSnapEnv {
        [](std::stop_token, std::chrono::milliseconds) { return Wake::TimedOut; },
        [&](std::string_view line) { lines.emplace_back(line); },
    };
    // What every surfacing does last.
    auto surface = [&] {
        if (take_pending_initial_snap())
            schedule_initial_auto_snap(app, app->get_window("main"), env);
    };

    arm_deferred_initial_snap();
    EXPECT_EQ(changes(*app), Lines {}) << "a hidden start snaps nothing";

    surface();
    ASSERT_TRUE(threads.run("initial-auto-snap"));
    EXPECT_EQ(lines, (Lines { "[ambrel_window_rail] auto-snap settled on attempt 2 (side=Left)" }));
    EXPECT_TRUE(app->sim_window("main")->snapshot().always_on_top);

    app->clear_operations();
    surface();
    surface();
    EXPECT_EQ(threads.held(), std::vector<std::string> {}) << "later surfacings schedule nothing";
    EXPECT_EQ(changes(*app), Lines {});
    EXPECT_EQ(lines.size(), 1u);
}

// The window is kept maximised so no attempt settles. The stop is requested at the third pause,
// and that wait answers Stopped, which ends the run without logging.
TEST_F(AutoSnap, StopsBetweenAttemptsWhenAsked)
{
    auto app = RailShell {}.build();
    app->sim_window("main")->modify([](SimWindowState& state) { state.maximized = true; });
    std::stop_source stop;
    Lines lines;
    int attempts_waited = 0;
    auto env = AutoSnapEnv {
        [&](std::stop_token token, std::chrono::milliseconds) {
            if (++attempts_waited == 3)
                stop.request_stop();
            return token.stop_requested() ? Wake::Stopped : Wake::TimedOut;
        },
        [&](std::string_view line) { lines.emplace_back(line); },
    };
    run_initial_auto_snap(stop.get_token(), app, *app->get_window("main"), env);
    EXPECT_EQ(attempts_waited, 3);
    EXPECT_EQ(lines, Lines {}) << "a stopped run neither settles nor gives up";
}

// Arming twice still owes a single snap. The first take answers true and every later take answers
// false.
TEST_F(AutoSnap, OnlyAnArmedFlagIsTakenAndOnlyOnce)
{
    EXPECT_FALSE(take_pending_initial_snap()) << "a start without --hidden owes no snap";
    arm_deferred_initial_snap();
    arm_deferred_initial_snap();
    EXPECT_TRUE(take_pending_initial_snap());
    EXPECT_FALSE(take_pending_initial_snap());
}
