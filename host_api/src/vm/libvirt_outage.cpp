#include "vm/libvirt_outage.h"

namespace vellmoor::host_api {

void LibvirtOutage::answered(long long now)
{
    m_last_answer = now;
    m_why.reset();
}

void LibvirtOutage::unreachable(long long, std::string why)
{
    m_why = std::move(why);
}

std::optional<std::string> LibvirtOutage::refusal(long long now) const
{
    if (!m_why)
        return std::nullopt;
    if (m_last_answer && now - *m_last_answer < kGraceS)
        return std::nullopt;
    return *m_why;
}

}
