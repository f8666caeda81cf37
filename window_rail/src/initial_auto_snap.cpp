/*
 * Drives the initial auto-snap. AutoSnapRun decides after each attempt whether to try again,
 * settle or give up. run_initial_auto_snap feeds that decision loop through webshell::run_loop: a
 * read that snaps and checks the window, an act that logs and keeps a settled window above others,
 * and a replaceable wait. A deferred flag lets a window that started hidden receive its snap on
 * the first surfacing.
 */
#include "ambrel_window_rail/initial_auto_snap.h"

namespace ambrel_window_rail {

namespace {

constexpr const char* kMissingConfigLine
    = "[ambrel_window_rail] schedule_initial_auto_snap: RailConfig not in managed state \u2014 did the consumer call .manage()?";

// The give-up message names the nominal budget, not the 79 pauses actually
// slept.
constexpr int kGiveUpMillis = kAutoSnapAttempts * static_cast<int>(kAutoSnapPause.count());

// Logs the first failure and every tenth one, so 80 failures give 9 lines (1, 10, 20, … 80).
bool logs_failure(int attempt)
{
    return attempt == 1 || attempt % 10 == 0;
}

}

std::atomic<bool> PENDING_INITIAL_SNAP { false };

void arm_deferred_initial_snap()
{
    PENDING_INITIAL_SNAP.store(true, std::memory_order_release);
}

bool take_pending_initial_snap()
{
    // The exchange clears the flag in the same step, so only one caller sees true per arming.
    return PENDING_INITIAL_SNAP.exchange(false, std::memory_order_acq_rel);
}

webshell::LoopStep<AutoSnapActions> AutoSnapRun::step(const AutoSnapAttempt& outcome)
{
    AutoSnapActions actions;
    // Captured before m_attempt is advanced, so the log lines name the attempt just made.
    int attempt = m_attempt;
    if (outcome.snap_error) {
        m_last_error = *outcome.snap_error;
        if (logs_failure(attempt))
            actions.lines.push_back("[ambrel_window_rail] auto-snap attempt " + std::to_string(attempt) + " failed: " + *outcome.snap_error);
        // An error restarts the count of consecutive snapped attempts.
        m_streak = 0;
    } else if (outcome.snapped) {
        // A streak of 1 means the previous attempt also ended snapped; for example, snaps on
        // attempts 3 and 4 settle on 4.
        if (m_streak == 1) {
            actions.verdict = AutoSnapVerdict::Settled;
            actions.lines.push_back("[ambrel_window_rail] auto-snap settled on attempt " + std::to_string(attempt) + " (side=" + std::string(to_string(m_side)) + ")");
            return { std::move(actions), std::nullopt };
        }
        m_streak = 1;
    } else {
        m_streak = 0;
    }

    // This is reached after a first snapped result too, so a lone snap on attempt 80 still gives
    // up.
    if (attempt >= kAutoSnapAttempts) {
        std::string line = "[ambrel_window_rail] auto-snap did not settle after " + std::to_string(kAutoSnapAttempts) + " attempts ("
            + std::to_string(kGiveUpMillis) + " ms)";
        // m_last_error survives later successful attempts, so it names the most recent failure
        // seen.
        if (m_last_error)
            line += ": last error: " + *m_last_error;
        actions.verdict = AutoSnapVerdict::GaveUp;
        actions.lines.push_back(std::move(line));
        return { std::move(actions), std::nullopt };
    }
    ++m_attempt;
    return { std::move(actions), kAutoSnapPause };
}

void run_initial_auto_snap(std::stop_token stop, const webshell::AppHandle& app, webshell::Window& window, const AutoSnapEnv& env)
{
    // The managed state is fixed once the application is built.
    const RailConfig* config = app->try_state<RailConfig>();
    if (!config) {
        env.log(kMissingConfigLine);
        return;
    }
    AutoSnapRun run(config->side);
    webshell::LoopIo<AutoSnapRun> io;
    io.read = [&](std::stop_token) {
        AutoSnapAttempt outcome;
        // A failed snap skips the check, and a failed is_snapped query counts as not snapped.
        if (auto snapped = snap_to_rail(window, *config); !snapped) {
            outcome.snap_error = snapped.error().text;
        } else {
            auto on_rail = is_snapped(window, *config);
            outcome.snapped = on_rail && *on_rail;
        }
        return outcome;
    };
    io.act = [&](const AutoSnapActions& actions) {
        // The settled window leaves all workspaces and is kept above others; a failure of either
        // call is ignored.
        if (actions.verdict == AutoSnapVerdict::Settled) {
            (void)window.set_visible_on_all_workspaces(false);
            (void)window.set_always_on_top(true);
        }
        for (const auto& line : actions.lines)
            env.log(line);
    };
    io.wait = env.wait;
    webshell::run_loop(stop, run, io);
}

void schedule_initial_auto_snap(webshell::AppHandle app, std::shared_ptr<webshell::Window> window, AutoSnapEnv env)
{
    // A null app or window schedules nothing.
    if (!app || !window)
        return;
    auto& spawner = app->spawner();
    // The lambda owns the app handle, the window pointer and env, so the references given to
    // run_initial_auto_snap stay valid for the whole run.
    spawner.spawn("initial-auto-snap", [app = std::move(app), window = std::move(window), env = std::move(env)](std::stop_token stop) {
        run_initial_auto_snap(stop, app, *window, env);
    });
}

}
