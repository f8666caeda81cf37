/*
 * Implements the Secret holder and its helpers: every wipe goes through the free wipe, which
 * zeroes the string's whole capacity with explicit_bzero so the stores are not optimised away.
 * Moves wipe the source once its value has been taken.
 */
#include "secrets/secret.h"

#include <cstring>

namespace vellmoor::host_api {

void wipe(std::string& s)
{
    // The whole capacity: a value shortened in place leaves its tail there.
    s.resize(s.capacity());
    ::explicit_bzero(s.data(), s.size());
    s.clear();
}

Secret::Secret(std::string value)
    : m_value(std::move(value))
{
}

Secret::~Secret()
{
    wipe();
}

Secret::Secret(Secret&& other) noexcept
    : m_value(std::move(other.m_value))
{
    other.wipe();
}

Secret& Secret::operator=(Secret&& other) noexcept
{
    if (this != &other) {
        wipe();
        m_value = std::move(other.m_value);
        other.wipe();
    }
    return *this;
}

void Secret::wipe()
{
    host_api::wipe(m_value);
}

std::string scrub(std::string text, const Secret& secret)
{
    if (secret.empty())
        return text;
    std::string_view value = secret.reveal();
    constexpr std::string_view kBlank = "***";
    // The search resumes after the inserted "***"; with the value "pw", "a pw b pw" becomes "a ***
    // b ***".
    for (auto at = text.find(value); at != std::string::npos; at = text.find(value, at + kBlank.size()))
        text.replace(at, value.size(), kBlank);
    return text;
}

}
