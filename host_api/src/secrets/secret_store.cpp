/*
 * Keeps secrets in up to two backends, a keyring and a password manager, either of which may be
 * absent. list merges names from every ready backend into one row per name, with a flag for each
 * backend; add stores into every ready backend and succeeds if any of them took it; read returns
 * the first value found, keyring first; remove deletes from all ready backends. Names are checked
 * before any backend is called, and backend failures become ApiResult errors with HTTP status
 * codes.
 */
#include "secrets/secret_store.h"

#include <algorithm>
#include <map>

namespace vellmoor::host_api {

SecretScope credential_scope()
{
    return { "credential", "vellmoor-credential" };
}

std::optional<std::string> secret_name_problem(std::string_view name)
{
    auto word = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    // The first character must be an ASCII letter or digit, so a name never begins with a dash or
    // dot: "db-1.prod" passes, while "-x" and a 129-character name do not.
    bool ok = !name.empty() && name.size() <= 128 && word(name.front())
        && std::all_of(name.begin(), name.end(), [&](char c) { return word(c) || c == '.' || c == '_' || c == '-'; });
    if (ok)
        return std::nullopt;
    return "name must be 1 to 128 letters, digits, dots, dashes or underscores, starting with a letter or digit";
}

SecretStore::SecretStore(std::unique_ptr<SecretBackend> keyring, std::unique_ptr<SecretBackend> password_manager)
    : m_keyring(std::move(keyring))
    , m_password_manager(std::move(password_manager))
{
}

SecretStoreStatus SecretStore::status()
{
    SecretStoreStatus s;
    if (m_keyring)
        s.keyring = m_keyring->state();
    if (m_password_manager)
        s.password_manager = m_password_manager->state();
    return s;
}

std::vector<StoredSecret> SecretStore::list(const SecretScope& scope)
{
    std::map<std::string, StoredSecret> by_name;
    // column points to the StoredSecret flag to set, so one lambda serves both backends; a backend
    // that is not ready, or that fails to list, is left out silently.
    auto gather = [&](SecretBackend* backend, bool StoredSecret::*column) {
        if (!backend || !backend->state().ready)
            return;
        auto names = backend->names(scope);
        if (!names)
            return;
        for (auto& n : *names) {
            auto& entry = by_name[n];
            entry.name = n;
            entry.*column = true;
        }
    };
    gather(m_keyring.get(), &StoredSecret::in_keyring);
    gather(m_password_manager.get(), &StoredSecret::in_password_manager);
    std::vector<StoredSecret> out;
    for (auto& [name, entry] : by_name)
        out.push_back(entry);
    return out;
}

ApiResult<AddOutcome> SecretStore::add(const SecretScope& scope, std::string_view name, const Secret& secret, std::string_view notes)
{
    if (auto problem = secret_name_problem(name))
        return api_error(400, *problem);
    if (secret.empty())
        return api_error(400, "secret must not be empty");
    // Each backend's entry stays "not available" unless the backend is ready, and then becomes
    // "stored" or "failed: ...".
    AddOutcome outcome { std::string(name), "not available", "not available" };
    int usable = 0;
    int stored = 0;
    std::string failures;
    auto put = [&](SecretBackend* backend, std::string& result, std::string_view place) {
        if (!backend || !backend->state().ready)
            return;
        ++usable;
        if (auto done = backend->store(scope, name, secret, notes); done) {
            result = "stored";
            ++stored;
        } else {
            // A backend's message never quotes the secret, and scrubbing
            // makes sure of it.
            result = "failed: " + scrub(done.error(), secret);
            failures += (failures.empty() ? "" : "; ") + std::string(place) + ": " + scrub(done.error(), secret);
        }
    };
    put(m_keyring.get(), outcome.keyring, "keyring");
    put(m_password_manager.get(), outcome.password_manager, "1Password");
    // No ready backend gives 503, and ready backends that all failed give 502; one successful
    // store is enough, with the other's failure shown in the outcome.
    if (usable == 0)
        return api_error(503, "no secret store is usable: the keyring is not reachable and 1Password is not signed in");
    if (stored == 0)
        return api_error(502, "could not store " + std::string(name) + ": " + failures);
    return outcome;
}

ApiResult<Secret> SecretStore::read(const SecretScope& scope, std::string_view name)
{
    if (auto problem = secret_name_problem(name))
        return api_error(400, *problem);
    std::string failures;
    for (SecretBackend* backend : { m_keyring.get(), m_password_manager.get() }) {
        if (!backend || !backend->state().ready)
            continue;
        auto value = backend->read(scope, name);
        // A value from the keyring ends the loop, so the password manager is read only when the
        // keyring is not ready, lacks the name or fails.
        if (value && *value)
            return std::move(**value);
        if (!value)
            failures += (failures.empty() ? "" : "; ") + value.error();
    }
    // A failure outranks not found: if one backend errors and the other lacks the name, the answer
    // is 502.
    if (!failures.empty())
        return api_error(502, "could not read " + std::string(name) + ": " + failures);
    return api_error(404, "no secret named " + std::string(name));
}

ApiResult<void> SecretStore::remove(const SecretScope& scope, std::string_view name)
{
    if (auto problem = secret_name_problem(name))
        return api_error(400, *problem);
    bool removed = false;
    std::string failures;
    for (SecretBackend* backend : { m_keyring.get(), m_password_manager.get() }) {
        if (!backend || !backend->state().ready)
            continue;
        auto done = backend->remove(scope, name);
        if (!done)
            failures += (failures.empty() ? "" : "; ") + done.error();
        else if (*done)
            removed = true;
    }
    // One failing backend makes the whole removal 502, even when the other removed the secret.
    if (!failures.empty())
        return api_error(502, "could not delete " + std::string(name) + " everywhere: " + failures);
    if (!removed)
        return api_error(404, "no credential named " + std::string(name));
    return {};
}

}
