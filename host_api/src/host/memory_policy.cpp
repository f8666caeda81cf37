#include "host/memory_policy.h"

#include "app/file_util.h"
#include "core/log_line.h"

#include <algorithm>
#include <cmath>

namespace vellmoor::host_api {

namespace {

std::expected<long long, std::string> read_mb(const nlohmann::json& value, const char* key, long long min)
{
    if (!value.is_number())
        return std::unexpected(std::string(key) + " must be a number of MiB");
    double v = value.get<double>();
    constexpr double kMaxMb = 16.0 * 1024 * 1024; // 16 TiB
    if (!std::isfinite(v) || v < static_cast<double>(min) || v > kMaxMb)
        return std::unexpected(std::string(key) + " must be between " + std::to_string(min) + " and 16777216 MiB");
    return std::llround(v);
}

}

long long default_vm_cap_mb(long long host_memory_mb, long long reserve_mb)
{
    return std::max(host_memory_mb - reserve_mb, host_memory_mb / 2);
}

MemoryPolicyStore::MemoryPolicyStore(std::filesystem::path prefs_file, long long host_memory_mb)
    : m_file(std::move(prefs_file))
{
    m_policy.total_vm_cap_mb = default_vm_cap_mb(host_memory_mb, m_policy.host_reserve_mb);
    auto text = read_file(m_file);
    if (!text)
        return;
    auto prefs = nlohmann::json::parse(*text, nullptr, false);
    if (prefs.is_discarded() || !prefs.is_object()) {
        log_line(m_file.string(), " is not valid JSON; using the default memory policy");
        return;
    }
    auto policy = prefs.value("memory_policy", nlohmann::json::object());
    if (auto v = policy.find("total_vm_cap_mb"); v != policy.end() && v->is_number())
        m_policy.total_vm_cap_mb = v->get<long long>();
    if (auto v = policy.find("host_reserve_mb"); v != policy.end() && v->is_number())
        m_policy.host_reserve_mb = v->get<long long>();
    if (auto v = policy.find("enforcement"); v != policy.end() && v->is_string())
        m_policy.enforcement = v->get<std::string>();
}

MemoryPolicy MemoryPolicyStore::get() const
{
    std::lock_guard lock(m_mutex);
    return m_policy;
}

ApiResult<MemoryPolicy> MemoryPolicyStore::update(const nlohmann::json& update)
{
    std::lock_guard lock(m_mutex);
    MemoryPolicy next = m_policy;
    if (auto v = update.find("total_vm_cap_mb"); v != update.end()) {
        auto mb = read_mb(*v, "total_vm_cap_mb", 1);
        if (!mb)
            return api_error(400, mb.error());
        next.total_vm_cap_mb = *mb;
    }
    if (auto v = update.find("host_reserve_mb"); v != update.end()) {
        auto mb = read_mb(*v, "host_reserve_mb", 0);
        if (!mb)
            return api_error(400, mb.error());
        next.host_reserve_mb = *mb;
    }
    if (auto v = update.find("enforcement"); v != update.end()) {
        if (!v->is_string() || (*v != "block" && *v != "warn" && *v != "off"))
            return api_error(400, "enforcement must be \"block\", \"warn\" or \"off\"");
        next.enforcement = v->get<std::string>();
    }

    // Other settings in the same file are kept as they are.
    nlohmann::json prefs = nlohmann::json::object();
    if (auto text = read_file(m_file)) {
        auto parsed = nlohmann::json::parse(*text, nullptr, false);
        if (parsed.is_object())
            prefs = std::move(parsed);
    }
    prefs["memory_policy"] = { { "total_vm_cap_mb", next.total_vm_cap_mb }, { "host_reserve_mb", next.host_reserve_mb }, { "enforcement", next.enforcement } };
    if (auto written = write_file_atomically(m_file, prefs.dump(2) + "\n"); !written)
        return api_error(500, "could not save the memory policy: " + written.error());
    m_policy = next;
    return next;
}

}
