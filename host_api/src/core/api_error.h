#pragma once

#include "core/http.h"

#include <expected>
#include <string>

namespace vellmoor::host_api {

// A failure with the HTTP status it is answered with and the sentence the
// console shows.
struct ApiError {
    int status = 500;
    std::string message;
};

template<typename T>
using ApiResult = std::expected<T, ApiError>;

inline std::unexpected<ApiError> api_error(int status, std::string message)
{
    return std::unexpected(ApiError { status, std::move(message) });
}

inline Response to_response(const ApiError& e)
{
    return error_response(e.status, e.message);
}

}
