#include "vellmoor/desktop/watchdog.h"

#include "vellmoor/config/contract.h"
#include "vellmoor/desktop/splash_gate.h"

#include <limits>

namespace vellmoor::desktop {

webshell::LoopStep<WatchdogMachine::Actions> WatchdogMachine::step(bool reachable)
{
    if (reachable) {
        m_misses = 0;
        m_confirming = false;
        return { {}, kInterval };
    }
    if (m_confirming) {
        // The count stays: the next failure is confirmed again at once.
        m_confirming = false;
        return { { .return_to_splash = true }, kInterval };
    }
    if (m_misses < std::numeric_limits<std::uint32_t>::max())
        ++m_misses;
    if (m_misses < kMissesBeforeConfirm)
        return { {}, kInterval };
    m_confirming = true;
    return { {}, kConfirmDelay };
}

void return_to_splash(webshell::App& app)
{
    auto window = app.get_window("main");
    if (window && !is_on_splash(*window))
        (void)window->load_url(std::string(config::kSplashUrl));
}

void run_api_watchdog(std::stop_token stop, webshell::AppHandle app, ApiProbe probe)
{
    WatchdogMachine machine;
    webshell::LoopIo<WatchdogMachine> io;
    io.read = [&probe](std::stop_token) {
        try {
            return probe();
        } catch (...) {
            // A probe that fails counts as unreachable.
            return false;
        }
    };
    io.act = [&app](const WatchdogMachine::Actions& actions) {
        if (actions.return_to_splash)
            return_to_splash(*app);
    };
    webshell::run_loop(stop, machine, io);
}

}
