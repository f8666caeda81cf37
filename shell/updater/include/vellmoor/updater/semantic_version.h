#pragma once

#include "webshell/result.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellmoor::updater {

// MAJOR.MINOR.PATCH, an optional pre-release ("-rc.1") and optional build
// metadata ("+linux"), ordered by the semantic-versioning rules: build
// metadata does not count, a pre-release comes before its release.
class SemanticVersion {
public:
    static webshell::Result<SemanticVersion> parse(std::string_view text);

    const std::string& text() const { return m_text; }

    std::strong_ordering operator<=>(const SemanticVersion& other) const;
    bool operator==(const SemanticVersion& other) const { return (*this <=> other) == 0; }

private:
    std::string m_text;
    std::uint64_t m_major = 0;
    std::uint64_t m_minor = 0;
    std::uint64_t m_patch = 0;
    std::vector<std::string> m_pre_release;
};

}
