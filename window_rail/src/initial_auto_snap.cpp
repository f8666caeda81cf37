#include "ambrel_window_rail/initial_auto_snap.h"

#include <webshell/panic.h>

#include <system_error>
#include <thread>

namespace ambrel_window_rail {

namespace {

constexpr const char* missing_config_line
    = "[ambrel_window_rail] schedule_initial_auto_snap: RailConfig not in managed state \u2014 did the consumer call .manage()?";

// The give-up message names the nominal budget, not the 79 pauses actually
// slept.
constexpr int give_up_millis = AUTO_SNAP_ATTEMPTS * static_cast<int>(AUTO_SNAP_PAUSE.count());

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
    return PENDING_INITIAL_SNAP.exchange(false, std::memory_order_acq_rel);
}

AutoSnapStep AutoSnapRun::record(const AutoSnapAttempt& outcome, RailSide side)
{
    AutoSnapStep step;
    int attempt = m_attempt;
    if (outcome.snap_error) {
        m_last_error = *outcome.snap_error;
        if (logs_failure(attempt))
            step.lines.push_back("[ambrel_window_rail] auto-snap attempt " + std::to_string(attempt) + " failed: " + *outcome.snap_error);
        m_streak = 0;
    } else if (outcome.snapped) {
        if (m_streak == 1) {
            step.verdict = AutoSnapVerdict::Settled;
            step.lines.push_back("[ambrel_window_rail] auto-snap settled on attempt " + std::to_string(attempt) + " (side=" + std::string(to_string(side)) + ")");
            return step;
        }
        m_streak = 1;
    } else {
        m_streak = 0;
    }

    if (attempt >= AUTO_SNAP_ATTEMPTS) {
        std::string line = "[ambrel_window_rail] auto-snap did not settle after " + std::to_string(AUTO_SNAP_ATTEMPTS) + " attempts ("
            + std::to_string(give_up_millis) + " ms)";
        if (m_last_error)
            line += ": last error: " + *m_last_error;
        step.verdict = AutoSnapVerdict::GaveUp;
        step.lines.push_back(std::move(line));
        return step;
    }
    ++m_attempt;
    return step;
}

AutoSnapEnv default_auto_snap_env()
{
    return AutoSnapEnv {
        [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
        webshell::log_to_stderr,
    };
}

void run_initial_auto_snap(const webshell::AppHandle& app, webshell::Window& window, const AutoSnapEnv& env)
{
    AutoSnapRun run;
    for (;;) {
        if (run.pauses_before_attempt())
            env.pause(AUTO_SNAP_PAUSE);
        const RailConfig* config = app->try_state<RailConfig>();
        if (!config) {
            env.log(missing_config_line);
            return;
        }

        AutoSnapAttempt outcome;
        if (auto snapped = snap_to_rail(window, *config); !snapped) {
            outcome.snap_error = snapped.error().text;
        } else {
            auto on_rail = is_snapped(window, *config);
            outcome.snapped = on_rail && *on_rail;
        }

        AutoSnapStep step = run.record(outcome, config->side);
        if (step.verdict == AutoSnapVerdict::Settled) {
            (void)window.set_visible_on_all_workspaces(false);
            (void)window.set_always_on_top(true);
        }
        for (const auto& line : step.lines)
            env.log(line);
        if (step.verdict != AutoSnapVerdict::NextAttempt)
            return;
    }
}

void schedule_initial_auto_snap(webshell::AppHandle app, std::shared_ptr<webshell::Window> window)
{
    schedule_initial_auto_snap(std::move(app), std::move(window), default_auto_snap_env());
}

void schedule_initial_auto_snap(webshell::AppHandle app, std::shared_ptr<webshell::Window> window, AutoSnapEnv env)
{
    if (!app || !window)
        return;
    try {
        std::thread([app = std::move(app), window = std::move(window), env = std::move(env)] {
            webshell::set_thread_name("initial-auto-snap");
            run_initial_auto_snap(app, *window, env);
        }).detach();
    } catch (const std::system_error&) {
        webshell::panic("failed to spawn thread");
    }
}

}
