#include "core/json_body.h"

#include <cmath>

namespace vellmoor::host_api {

std::expected<nlohmann::json, Response> json_object_body(const Request& request)
{
    if (request.body.empty())
        return nlohmann::json::object();
    auto parsed = nlohmann::json::parse(request.body, nullptr, false);
    if (parsed.is_discarded())
        return std::unexpected(error_response(400, "request body is not valid JSON"));
    if (!parsed.is_object())
        return std::unexpected(error_response(400, "request body must be a JSON object"));
    return parsed;
}

std::expected<std::optional<std::string>, Response> string_field(const nlohmann::json& body, const char* key)
{
    auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return std::optional<std::string> {};
    if (!it->is_string())
        return std::unexpected(error_response(400, std::string(key) + " must be a string"));
    return std::optional<std::string>(it->get<std::string>());
}

std::expected<std::optional<bool>, Response> bool_field(const nlohmann::json& body, const char* key)
{
    auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return std::optional<bool> {};
    if (!it->is_boolean())
        return std::unexpected(error_response(400, std::string(key) + " must be true or false"));
    return std::optional<bool>(it->get<bool>());
}

std::expected<std::optional<long long>, Response> integer_field(const nlohmann::json& body, const char* key)
{
    auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return std::optional<long long> {};
    if (it->is_number_integer())
        return std::optional<long long>(it->get<long long>());
    if (it->is_number_float()) {
        double v = it->get<double>();
        if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 1e15)
            return std::optional<long long>(static_cast<long long>(v));
    }
    return std::unexpected(error_response(400, std::string(key) + " must be a whole number"));
}

}
