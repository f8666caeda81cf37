#pragma once

#include <nlohmann/json.hpp>

namespace vellmoor::host_api {

// How the demo's security appliance moves on with time; pure edits of its
// state for a given time, like the other sandbox services (sandbox_time.h).

// Each location reports on its own beat (`report_every_s`), so its age
// climbs and drops back; a slow one passes half the stale threshold for a
// while. The status and dot follow the arm switch and the staleness.
// Nothing of it is saved: it is worked out again on every read.
void advance_security_health(nlohmann::json& health, long long now, bool armed);

// A new event arrives every `every_s` from the templates in turn, newest
// first, at most `keep` of them; after a long pause only the last few are
// made up.
bool advance_security_events(nlohmann::json& events, long long now);

}
