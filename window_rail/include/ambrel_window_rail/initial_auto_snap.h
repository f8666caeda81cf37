#pragma once

#include "webshell/log_sink.h"
#include "ambrel_window_rail/snap.h"

#include <webshell/app.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ambrel_window_rail {

// Right after the window is created its size and position may still change
// (the window-state store restores the size of the previous run), so a single
// snap at start-up could be undone a moment later. The initial auto-snap
// therefore snaps repeatedly until the window has been found on the rail
// after two snaps in a row, or gives up.

inline constexpr int AUTO_SNAP_ATTEMPTS = 80;
inline constexpr std::chrono::milliseconds AUTO_SNAP_PAUSE { 80 };

// True while an initial snap is owed to a window that started hidden and has
// not been surfaced yet.
extern std::atomic<bool> PENDING_INITIAL_SNAP;

// A hidden start: the initial snap waits for the first surfacing.
void arm_deferred_initial_snap();

// Called by every surfacing: true exactly once after
// `arm_deferred_initial_snap`, and the caller then schedules the snap.
bool take_pending_initial_snap();

// What one attempt found.
struct AutoSnapAttempt {
    // The snap's error text, when the snap failed.
    std::optional<std::string> snap_error;
    // After a good snap: whether the window counted as snapped. A failed
    // query counts as not snapped.
    bool snapped = false;
};

enum class AutoSnapVerdict {
    NextAttempt, // pause, then make attempt `attempt()`
    Settled,     // put the window above others, log, and end
    GaveUp,      // log and end
};

struct AutoSnapStep {
    AutoSnapVerdict verdict = AutoSnapVerdict::NextAttempt;
    std::vector<std::string> lines; // to log, in order
};

// The decisions of one run, without any waiting or window work: attempt
// numbers, the settle streak and the last error in; the verdict and the log
// lines out.
class AutoSnapRun {
public:
    // The number of the attempt to make next, from 1.
    int attempt() const { return m_attempt; }
    // Every attempt but the first waits `AUTO_SNAP_PAUSE` before it.
    bool pauses_before_attempt() const { return m_attempt > 1; }

    // Records the outcome of attempt `attempt()`. `side` names the rail side
    // in the settle line. Not to be called after a Settled or GaveUp step.
    AutoSnapStep record(const AutoSnapAttempt& outcome, RailSide side);

private:
    int m_attempt = 1;
    int m_streak = 0;
    std::optional<std::string> m_last_error;
};

// The waiting and the log output of a run, replaceable in tests.
struct AutoSnapEnv {
    std::function<void(std::chrono::milliseconds)> pause;
    webshell::LogSink log;
};

// Sleeps on the calling thread and logs to standard error.
AutoSnapEnv default_auto_snap_env();

// Runs the whole auto-snap on the calling thread and returns when it has
// settled, given up, or found no `RailConfig` in the managed state.
void run_initial_auto_snap(const webshell::AppHandle& app, webshell::Window& window, const AutoSnapEnv& env);

// Starts the run on a new detached thread and returns at once. The thread
// keeps its own handles to the application and the window. Failing to start
// the thread is unrecoverable ("failed to spawn thread").
void schedule_initial_auto_snap(webshell::AppHandle app, std::shared_ptr<webshell::Window> window);
void schedule_initial_auto_snap(webshell::AppHandle app, std::shared_ptr<webshell::Window> window, AutoSnapEnv env);

}
