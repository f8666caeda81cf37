#pragma once

#include <expected>
#include <string>
#include <utility>

namespace webshell {

// A failed platform operation. `text` is what callers show or pass on, for
// example as the rejection text of a bridge call.
struct Error {
    std::string text;

    explicit Error(std::string t)
        : text(std::move(t))
    {
    }
};

template<typename T>
using Result = std::expected<T, Error>;

using Status = Result<void>;

inline std::unexpected<Error> fail(std::string text)
{
    return std::unexpected<Error>(Error(std::move(text)));
}

}
