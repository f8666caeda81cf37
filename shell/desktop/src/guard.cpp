#include "vellmoor/desktop/guard.h"

#include "webshell/log_sink.h"
#include "webshell/panic.h"

#include <cstdio>
#include <exception>
#include <string>

namespace vellmoor::desktop {

void guard_event(std::string_view label, const std::function<void()>& action)
{
    try {
        action();
        return;
    } catch (const webshell::Panic&) {
        // Already reported when it was raised.
    } catch (const std::exception& error) {
        webshell::report_panic({ std::string("uncaught exception: ") + error.what(), "", webshell::thread_name() });
    } catch (...) {
        webshell::report_panic({ "uncaught exception of unknown type", "", webshell::thread_name() });
    }
    webshell::log_to_stderr("[vellmoor] recovered panic in native event callback: " + std::string(label));
}

}
