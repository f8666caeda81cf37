#pragma once

#include <nlohmann/json.hpp>

namespace vellmoor::host_api {

class SandboxStore;

// How the sandbox's services move on with time, so the demo's pages change
// the way real appliances would. Each step is a pure edit of one service's
// state for a given time, done when that state is read: nothing runs in
// the background, and a test moves the clock by hand. A step returns whether
// it changed anything.

// The Signals collector runs every `run_every_s` (300 by default): a run
// sees three devices again, each one observation newer.
bool advance_inventory(nlohmann::json& inventory, long long now);

// The models appliance's cache fills up slowly and is pruned now and then.
bool advance_models(nlohmann::json& models, long long now);

// The service's state under `key` after `step`, saved only when the step
// changed it.
nlohmann::json advanced(SandboxStore&, const char* key, bool (*step)(nlohmann::json&, long long), long long now);

}
