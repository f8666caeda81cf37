#pragma once

#include <string>
#include <string_view>

namespace vellmoor::host_api {

// A secret in memory: it has no way to be printed or copied by accident, and
// its bytes are wiped when it goes. Whoever needs the value asks for it with
// reveal(), which makes every use easy to find.
class Secret {
public:
    Secret() = default;
    explicit Secret(std::string value);
    ~Secret();
    Secret(Secret&&) noexcept;
    Secret& operator=(Secret&&) noexcept;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    std::string_view reveal() const { return m_value; }
    bool empty() const { return m_value.empty(); }
    // A second holder of the same value, for one that must outlive the first.
    Secret clone() const { return Secret(m_value); }

private:
    void wipe();
    std::string m_value;
};

// `text` with every occurrence of the secret blanked out: for messages of
// programs and services that were handed the secret and might quote it back.
std::string scrub(std::string text, const Secret&);

// Wipes a buffer that held a secret on its way somewhere else.
void wipe(std::string&);

}
