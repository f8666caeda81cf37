#pragma once

#include "core/http.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>

namespace vellmoor::host_api {

// The request body as a JSON object; an empty body reads as {}. Anything
// else is a 400 naming the problem.
std::expected<nlohmann::json, Response> json_object_body(const Request&);

// Typed field readers that say which field is wrong. Absent fields give
// nullopt; present fields of the wrong type give the 400 to send.
std::expected<std::optional<std::string>, Response> string_field(const nlohmann::json&, const char* key);
std::expected<std::optional<bool>, Response> bool_field(const nlohmann::json&, const char* key);
std::expected<std::optional<long long>, Response> integer_field(const nlohmann::json&, const char* key);

}
