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
    auto prefs = load_file();
    if (!prefs)
        return;
    auto policy = prefs->value("memory_policy", nlohmann::json::object());
    if (!policy.is_object())
        policy = nlohmann::json::object();
    auto take = [&](const char* key, long long min, long long& into) {
        auto v = policy.find(key);
        if (v == policy.end())
            return;
        if (auto mb = read_mb(*v, key, min))
            into = *mb;
        else
            log_line(m_file.string(), ": ", mb.error(), "; using ", into);
    };
    take("total_vm_cap_mb", 1, m_policy.total_vm_cap_mb);
    take("host_reserve_mb", 0, m_policy.host_reserve_mb);
    if (auto v = policy.find("enforcement"); v != policy.end()) {
        if (v->is_string() && (*v == "block" || *v == "warn" || *v == "off"))
            m_policy.enforcement = v->get<std::string>();
        else
            log_line(m_file.string(), ": enforcement must be \"block\", \"warn\" or \"off\"; using ", m_policy.enforcement);
    }
}

std::optional<nlohmann::json> MemoryPolicyStore::load_file() const
{
    auto text = read_file(m_file);
    if (!text)
        return std::nullopt;
    auto prefs = nlohmann::json::parse(*text, nullptr, false);
    if (!prefs.is_discarded() && prefs.is_object())
        return prefs;
    // Kept for the operator to look at; the next save starts a fresh file
    // rather than writing over whatever was in it.
    std::filesystem::path aside = m_file;
    aside += ".bad";
    std::error_code ec;
    std::filesystem::rename(m_file, aside, ec);
    if (ec)
        log_line(m_file.string(), " is not valid JSON and could not be moved aside (", ec.message(), "); using the default memory policy");
    else
        log_line(m_file.string(), " is not valid JSON; using the default memory policy, the file is kept as ", aside.string());
    return std::nullopt;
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
    nlohmann::json prefs = load_file().value_or(nlohmann::json::object());
    std::error_code ec;
    if (!std::filesystem::exists(m_file.parent_path(), ec)) {
        std::filesystem::create_directories(m_file.parent_path(), ec);
        std::filesystem::permissions(m_file.parent_path(), std::filesystem::perms::owner_all, ec);
    }
    prefs["memory_policy"] = { { "total_vm_cap_mb", next.total_vm_cap_mb }, { "host_reserve_mb", next.host_reserve_mb }, { "enforcement", next.enforcement } };
    if (auto written = write_file_atomically(m_file, prefs.dump(2) + "\n"); !written)
        return api_error(500, "could not save the memory policy: " + written.error());
    m_policy = next;
    return next;
}

}
