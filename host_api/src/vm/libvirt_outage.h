#pragma once

#include <optional>
#include <string>

namespace vellmoor::host_api {

// Whether the fleet as last read may still be served. A libvirt daemon
// that restarts is back within seconds, and the last read is good enough
// meanwhile; one that stays away must not have its stale records pass for
// the truth (the console and the tray would show VMs running that nobody
// can reach). Pure: the caller says when libvirt answered or not, and asks
// with the time.
class LibvirtOutage {
public:
    static constexpr long long kGraceS = 5;

    void answered(long long now);
    void unreachable(long long now, std::string why);

    // The one-line text to answer 503 with, or nothing while the last read
    // is recent enough or libvirt answers.
    std::optional<std::string> refusal(long long now) const;

private:
    std::optional<long long> m_last_answer;
    std::optional<std::string> m_why; // set while unreachable
};

}
