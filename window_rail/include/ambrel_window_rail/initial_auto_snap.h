#pragma once

#include "ambrel_window_rail/snap.h"
#include "webshell/app.h"
#include "webshell/log_sink.h"
#include "webshell/loop.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ambrel_window_rail {

// Right after the window is created its size and position may still change
// (the window-state store restores the size of the previous run), so a single
// snap at start-up could be undone a moment later. The initial auto-snap
// therefore snaps repeatedly until the window has been found on the rail
// after two snaps in a row, or gives up.

inline constexpr int kAutoSnapAttempts = 80;
inline constexpr std::chrono::milliseconds kAutoSnapPause { 80 };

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

struct AutoSnapActions {
    AutoSnapVerdict verdict = AutoSnapVerdict::NextAttempt;
    std::vector<std::string> lines; // to log, in order
};

// The decisions of one run, as a loop machine: attempt numbers, the settle
// streak and the last error in; the verdict, the log lines and the pause
// before the next attempt out. The first attempt is made at once.
class AutoSnapRun {
public:
    using Input = AutoSnapAttempt;
    using Actions = AutoSnapActions;

    // `side` names the rail side in the settle line.
    explicit AutoSnapRun(RailSide side)
        : m_side(side)
    {
    }

    std::chrono::milliseconds first_wait() const { return std::chrono::milliseconds(0); }
    // Records the outcome of attempt `attempt()`. Not to be called after a
    // step without a next wait.
    webshell::LoopStep<AutoSnapActions> step(const AutoSnapAttempt& outcome);

    // The number of the attempt to make next, from 1.
    int attempt() const { return m_attempt; }

private:
    RailSide m_side;
    int m_attempt = 1;
    int m_streak = 0;
    std::optional<std::string> m_last_error;
};

// The waiting and the log output of a run, replaceable in tests.
struct AutoSnapEnv {
    std::function<webshell::Wake(std::stop_token, std::chrono::milliseconds)> wait = webshell::wait_for;
    webshell::LogSink log = webshell::log_to_stderr;
};

// Runs the whole auto-snap on the calling thread and returns when it has
// settled, given up, found no `RailConfig` in the managed state, or `stop`
// was requested.
void run_initial_auto_snap(std::stop_token stop, const webshell::AppHandle& app, webshell::Window& window, const AutoSnapEnv& env);

// Starts the run on a thread of the application's spawner and returns at
// once. The thread keeps its own handles to the application and the window.
void schedule_initial_auto_snap(webshell::AppHandle app, std::shared_ptr<webshell::Window> window, AutoSnapEnv env = {});

}
