#pragma once

#include "vellmoor/desktop/api_probe.h"
#include "webshell/app.h"
#include "webshell/loop.h"

#include <chrono>
#include <cstdint>
#include <stop_token>

namespace vellmoor::desktop {

// The API watchdog's decisions, as a loop machine: it is told each probe's
// outcome and answers how long to wait before the next probe and whether to
// send the window back to the splash page.
//
// Four failed probes 3 s apart, then a confirming probe 2 s later, send the
// window back; while the API stays down, every later failure is confirmed
// the same way.
class WatchdogMachine {
public:
    static constexpr std::chrono::milliseconds kInterval { 3000 };
    static constexpr std::chrono::milliseconds kConfirmDelay { 2000 };
    static constexpr std::uint32_t kMissesBeforeConfirm = 4;

    using Input = bool; // whether the probe reached the API
    struct Actions {
        bool return_to_splash = false;
    };

    // The wait before the first probe.
    std::chrono::milliseconds first_wait() const { return kInterval; }
    webshell::LoopStep<Actions> step(bool reachable);
    std::uint32_t misses() const { return m_misses; }

private:
    std::uint32_t m_misses = 0;
    bool m_confirming = false;
};

// Sends window "main" back to the splash page unless it is already there.
void return_to_splash(webshell::App& app);

// Runs the watchdog until `stop` is requested.
void run_api_watchdog(std::stop_token stop, webshell::AppHandle app, ApiProbe probe);

}
