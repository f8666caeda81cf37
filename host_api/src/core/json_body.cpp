#include "core/json_body.h"

#include <cmath>

namespace vellmoor::host_api {

namespace {

// Walks a body that did not parse, to say which top-level field held the
// text the parser refused: an unpaired surrogate ("\ud800") or bytes that
// are not UTF-8 are a field's problem, not a syntax error.
class FieldOfParseError final : public nlohmann::json::json_sax_t {
public:
    std::string field;
    std::string error;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool key(string_t& name) override
    {
        if (m_depth == 1)
            field = name;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override
    {
        error = e.what();
        return false;
    }

private:
    bool enter()
    {
        ++m_depth;
        return true;
    }
    bool leave()
    {
        --m_depth;
        return true;
    }
    int m_depth = 0;
};

Response unparsable_body(const std::string& body)
{
    FieldOfParseError walk;
    (void)nlohmann::json::sax_parse(body, &walk);
    bool bad_text = walk.error.find("surrogate") != std::string::npos || walk.error.find("UTF-8") != std::string::npos;
    if (bad_text && !walk.field.empty())
        return error_response(400, walk.field + " is not valid text: it holds an unpaired surrogate or bytes that are not UTF-8");
    return error_response(400, "request body is not valid JSON");
}

}

std::expected<nlohmann::json, Response> json_object_body(const Request& request)
{
    if (request.body.empty())
        return nlohmann::json::object();
    auto parsed = nlohmann::json::parse(request.body, nullptr, false);
    if (parsed.is_discarded())
        return std::unexpected(unparsable_body(request.body));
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
