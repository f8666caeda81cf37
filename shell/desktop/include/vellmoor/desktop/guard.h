#pragma once

#include <functional>
#include <string_view>

namespace vellmoor::desktop {

// Runs a native callback and contains any unrecoverable error raised inside
// it, so that one failing tray click or second launch does not take the
// application down. The failure has been reported by the failure hook by the
// time it is caught; the guard adds one line naming the callback.
void guard_event(std::string_view label, const std::function<void()>& action);

}
