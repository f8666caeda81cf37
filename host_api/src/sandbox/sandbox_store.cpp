#include "sandbox/sandbox_store.h"

#include "app/file_util.h"
#include "core/log_line.h"

namespace vellmoor::host_api::embedded {
extern const std::string_view sandbox_seed_json;
}

namespace vellmoor::host_api {

std::string_view sandbox_seed()
{
    return embedded::sandbox_seed_json;
}

SandboxStore::SandboxStore(std::filesystem::path file, std::string_view seed_json)
    : m_file(std::move(file))
{
    m_state = nlohmann::json::parse(seed_json, nullptr, false);
    if (!m_state.is_object())
        m_state = nlohmann::json::object();
    if (m_file.empty())
        return;
    if (auto text = read_file(m_file)) {
        auto saved = nlohmann::json::parse(*text, nullptr, false);
        if (saved.is_object()) {
            for (auto& [key, value] : saved.items())
                m_state[key] = value;
        } else {
            log_line(m_file.string(), " is not valid JSON; the appliance services start from the bundled data");
            std::error_code ec;
            std::filesystem::rename(m_file, m_file.string() + ".damaged", ec);
        }
    }
}

nlohmann::json SandboxStore::get(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_state.find(key);
    return it == m_state.end() ? nlohmann::json() : *it;
}

ApiResult<nlohmann::json> SandboxStore::update(std::string_view key, const std::function<void(nlohmann::json&)>& edit)
{
    std::lock_guard lock(m_mutex);
    nlohmann::json next = m_state;
    nlohmann::json& value = next[std::string(key)];
    edit(value);
    nlohmann::json result = value;
    if (!m_file.empty()) {
        if (auto written = write_file_atomically(m_file, next.dump(2) + "\n"); !written)
            return api_error(500, "could not save the service state: " + written.error());
    }
    m_state = std::move(next);
    return result;
}

}
