/*
 * Implements a SecretBackend whose names are kept in the SandboxStore under one key, as a JSON
 * object mapping each scope id to an array of names, while the values sit in a mutex-guarded map
 * in memory keyed "scope/name". store and remove change the saved name list first through
 * SandboxStore::update, and touch the in-memory map only once that update has succeeded, so a
 * failed save leaves the values as they were. read looks only at the in-memory map, so after a
 * restart the names can still be listed but reading them finds nothing.
 */
#include "secrets/demo_secret_backend.h"

#include "sandbox/sandbox_store.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace vellmoor::host_api {

namespace {

class DemoSecretBackend final : public SecretBackend {
public:
    DemoSecretBackend(SandboxStore& store, std::string key, BackendState state)
        : m_store(store)
        , m_key(std::move(key))
        , m_state(std::move(state))
    {
    }

    BackendState state() override { return m_state; }

    SecretResult<std::vector<std::string>> names(const SecretScope& scope) override
    {
        std::vector<std::string> out;
        auto held = m_store.get(m_key);
        // A stored document of any other shape, or a non-string entry in the list, is passed over
        // rather than reported.
        if (auto list = held.find(scope.id); held.is_object() && list != held.end() && list->is_array())
            for (auto& n : *list)
                if (n.is_string())
                    out.push_back(n.get<std::string>());
        std::sort(out.begin(), out.end());
        return out;
    }

    SecretResult<void> store(const SecretScope& scope, std::string_view name, const Secret& secret, std::string_view) override
    {
        auto saved = m_store.update(m_key, [&](nlohmann::json& held) {
            if (!held.is_object())
                held = nlohmann::json::object();
            auto& list = held[scope.id];
            if (!list.is_array())
                list = nlohmann::json::array();
            // A name already listed is not added twice, so storing again under it only replaces
            // the value in memory.
            if (std::find(list.begin(), list.end(), name) == list.end())
                list.push_back(name);
        });
        if (!saved)
            return std::unexpected(saved.error().message);
        std::lock_guard lock(m_mutex);
        m_values.insert_or_assign(scope.id + "/" + std::string(name), secret.clone());
        return {};
    }

    SecretResult<std::optional<Secret>> read(const SecretScope& scope, std::string_view name) override
    {
        std::lock_guard lock(m_mutex);
        auto it = m_values.find(scope.id + "/" + std::string(name));
        if (it == m_values.end())
            return std::optional<Secret> {};
        return std::optional<Secret>(it->second.clone());
    }

    SecretResult<bool> remove(const SecretScope& scope, std::string_view name) override
    {
        bool held_it = false;
        auto saved = m_store.update(m_key, [&](nlohmann::json& held) {
            if (!held.is_object() || !held.contains(scope.id) || !held[scope.id].is_array())
                return;
            auto& list = held[scope.id];
            auto before = list.size();
            list.erase(std::remove(list.begin(), list.end(), name), list.end());
            // held_it reports whether the saved list had the name; the in-memory value is erased
            // either way.
            held_it = list.size() != before;
        });
        if (!saved)
            return std::unexpected(saved.error().message);
        std::lock_guard lock(m_mutex);
        m_values.erase(scope.id + "/" + std::string(name));
        return held_it;
    }

private:
    SandboxStore& m_store;
    std::string m_key;
    BackendState m_state;
    std::mutex m_mutex; // guards m_values
    std::map<std::string, Secret> m_values;
};

}

std::unique_ptr<SecretBackend> make_demo_secret_backend(SandboxStore& store, std::string key, BackendState state)
{
    return std::make_unique<DemoSecretBackend>(store, std::move(key), std::move(state));
}

}
