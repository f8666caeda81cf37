#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace vellmoor::host_api {

// What a custom tile shows: a value, or why there is none. It is always
// the answer's body, whatever went wrong: the console shows the text.
struct ProbeResult {
    bool ok = false;
    std::string value;
    std::string error;

    static ProbeResult success(std::string value) { return { true, std::move(value), {} }; }
    static ProbeResult failure(std::string error) { return { false, {}, std::move(error) }; }
};

// {"ok": true, "value": "..."} or {"ok": false, "error": "..."}
nlohmann::json to_json(const ProbeResult&);

}
