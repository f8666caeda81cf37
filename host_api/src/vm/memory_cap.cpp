#include "vm/memory_cap.h"

#include "core/log_line.h"
#include "vm/hypervisor.h"
#include "vm/hypervisor_errors.h"

namespace vellmoor::host_api {

MemoryCapVerdict judge_memory_cap(const MemoryPolicy& policy, long long others_mb, long long held_mb, long long after_mb, std::string_view what)
{
    long long total = others_mb + after_mb;
    if (policy.enforcement == "off" || total <= policy.total_vm_cap_mb || after_mb <= held_mb)
        return {};
    std::string message = std::string(what) + " would commit " + std::to_string(total) + " MiB of VM memory, above the cap of "
        + std::to_string(policy.total_vm_cap_mb) + " MiB (memory policy)";
    return { policy.enforcement == "block" ? MemoryCapVerdict::Outcome::Block : MemoryCapVerdict::Outcome::Warn, std::move(message) };
}

MemoryCap::MemoryCap(Hypervisor& hv, std::function<MemoryPolicy()> policy)
    : m_hv(hv)
    , m_policy(std::move(policy))
{
}

ApiResult<MemoryCapVerdict> MemoryCap::judge(std::string_view name, long long memory_mb, std::string_view what)
{
    if (!m_policy)
        return MemoryCapVerdict {};
    MemoryPolicy policy = m_policy();
    if (policy.enforcement == "off")
        return MemoryCapVerdict {};
    auto facts = m_hv.list_domains();
    if (!facts)
        return std::unexpected(to_api_error(facts.error()));
    long long others = 0;
    long long held = 0;
    for (auto& f : *facts) {
        if (!f.active)
            continue;
        if (f.name == name)
            held = f.max_mem_mb;
        else
            others += f.max_mem_mb;
    }
    return judge_memory_cap(policy, others, held, memory_mb, what);
}

ApiResult<void> MemoryCap::check(std::string_view name, long long memory_mb, std::string_view what)
{
    auto verdict = judge(name, memory_mb, what);
    if (!verdict)
        return std::unexpected(verdict.error());
    if (verdict->outcome == MemoryCapVerdict::Outcome::Block)
        return api_error(409, verdict->message);
    if (verdict->outcome == MemoryCapVerdict::Outcome::Warn)
        log_line("warning: ", verdict->message);
    return {};
}

}
