#include "mesh/demo_mesh.h"

#include "mesh/mesh_rules.h"
#include "sandbox/sandbox_store.h"

#include <atomic>
#include <random>

namespace vellmoor::host_api::embedded {
extern const std::string_view mesh_seed_json;
}

namespace vellmoor::host_api {

// Hands back the embedded seed text as it is, without parsing it.
std::string_view mesh_seed()
{
    return embedded::mesh_seed_json;
}

namespace {

// These readers turn a missing key or a value of the wrong type into an empty string, false or 0,
// so partly filled seed entries still map to complete structs.
std::string text_of(const nlohmann::json& o, const char* key)
{
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flag_of(const nlohmann::json& o, const char* key)
{
    auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

long long number_of(const nlohmann::json& o, const char* key)
{
    auto it = o.find(key);
    return it != o.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

// Builds 48 characters, each drawn from random_device and reduced to one of 16 hex digits, so the
// result also passes is_preauth_key.
std::string random_key()
{
    std::random_device random;
    std::string key;
    const char* hex = "0123456789abcdef";
    for (int i = 0; i < 48; ++i)
        key += hex[random() % 16];
    return key;
}

// Holds only a store reference, the clock and the lock flag; the mesh data itself lives in the
// store and is re-read on every call.
class DemoMesh final : public MeshProvider {
public:
    // settle_seed runs on each construction, but it rewrites the store only while relative fields
    // remain, so a second start finds nothing to do.
    DemoMesh(SandboxStore& store, std::function<long long()> now)
        : m_store(store)
        , m_now(std::move(now))
    {
        settle_seed();
    }

    MeshHealth health() override
    {
        // Always reports itself as available, with the url and endpoint read from the stored
        // state.
        auto m = state();
        return { true, text_of(m, "url"), text_of(m, "endpoint") };
    }

    ClientInstaller client_installer() override
    {
        auto m = state();
        // A missing or non-object entry yields an empty installer, so the install command built
        // from it only joins.
        auto i = m.value("client_installer", nlohmann::json::object());
        return i.is_object() ? ClientInstaller { text_of(i, "url"), text_of(i, "sha256") } : ClientInstaller {};
    }

    MeshAuth auth() override { return { m_authorized.load(), text_of(state(), "account") }; }

    // Opens without any secret and always succeeds; the flag lasts only as long as this object
    // does.
    UnlockOutcome unlock() override
    {
        m_authorized = true;
        return { true, {} };
    }

    ApiResult<std::vector<MeshNode>> nodes() override
    {
        if (auto locked = check_unlocked(); !locked)
            return std::unexpected(locked.error());
        std::vector<MeshNode> out;
        // Held here: a range over a member of a temporary would outlive it.
        const nlohmann::json m = state();
        for (auto& n : m["nodes"])
            out.push_back(node_of(n));
        return out;
    }

    ApiResult<std::vector<MeshUser>> users() override
    {
        if (auto locked = check_unlocked(); !locked)
            return std::unexpected(locked.error());
        std::vector<MeshUser> out;
        const nlohmann::json m = state();
        for (auto& u : m["users"])
            out.push_back({ number_of(u, "id"), text_of(u, "name"), text_of(u, "email") });
        return out;
    }

    ApiResult<nlohmann::json> dns() override { return read_dns_settings(state()["dns"]); }

    ApiResult<std::vector<PreauthKey>> preauth_keys() override
    {
        if (auto locked = check_unlocked(); !locked)
            return std::unexpected(locked.error());
        std::vector<PreauthKey> out;
        // A key is listed when it is unused and either has no expiration or expires after now. An
        // expiration that fails to parse reads as 0 and hides the key, as does one equal to now,
        // which is what expire_preauth_key writes.
        long long now = m_now();
        const nlohmann::json m = state();
        for (auto& k : m["preauth_keys"]) {
            PreauthKey key = key_of(k);
            if (!key.used && (!key.expiration || parse_rfc3339(*key.expiration).value_or(0) > now))
                out.push_back(std::move(key));
        }
        return out;
    }

    ApiResult<PreauthKey> create_preauth_key(const PreauthKeyRequest& request) override
    {
        if (auto locked = check_unlocked(); !locked)
            return std::unexpected(locked.error());
        nlohmann::json made;
        bool known = false;
        // The key is added inside the store update, so it is saved together with the rest of the
        // state. A user id that matches no user leaves the state unchanged.
        auto saved = m_store.update("mesh", [&](nlohmann::json& m) {
            for (auto& u : m["users"])
                if (number_of(u, "id") == request.user_id) {
                    known = true;
                    // With expiration_hours 24 and a clock at 1000, the expiration becomes
                    // rfc3339(1000 + 86400). Zero or negative hours store null, which key_of reads
                    // as no expiration.
                    made = {
                        { "user", text_of(u, "name") },
                        { "user_id", request.user_id },
                        { "key", random_key() },
                        { "reusable", request.reusable },
                        { "ephemeral", request.ephemeral },
                        { "used", false },
                        { "expiration", request.expiration_hours > 0 ? nlohmann::json(rfc3339(m_now() + request.expiration_hours * 3600LL)) : nlohmann::json() },
                    };
                    m["preauth_keys"].push_back(made);
                }
        });
        // A failed save is reported before the unknown-user case, because the flags are only
        // meaningful once the update actually ran.
        if (!saved)
            return std::unexpected(saved.error());
        if (!known)
            return api_error(404, "no mesh user with id " + std::to_string(request.user_id));
        return key_of(made);
    }

    ApiResult<void> expire_preauth_key(long long user_id, const std::string& key) override
    {
        if (auto locked = check_unlocked(); !locked)
            return std::unexpected(locked.error());
        bool found = false;
        // Expiring means setting the expiration to the current time rather than removing the key,
        // so the key drops out of preauth_keys() but stays in the stored list.
        auto saved = m_store.update("mesh", [&](nlohmann::json& m) {
            for (auto& k : m["preauth_keys"])
                if (number_of(k, "user_id") == user_id && text_of(k, "key") == key) {
                    k["expiration"] = rfc3339(m_now());
                    found = true;
                }
        });
        if (!saved)
            return std::unexpected(saved.error());
        if (!found)
            return api_error(404, "no such pre-auth key for user " + std::to_string(user_id));
        return {};
    }

    ApiResult<MeshNode> rename_node(const std::string& id, const std::string& name) override
    {
        if (auto locked = check_unlocked(); !locked)
            return std::unexpected(locked.error());
        nlohmann::json renamed;
        bool taken = false;
        auto saved = m_store.update("mesh", [&](nlohmann::json& m) {
            // The name check runs over every node before any node is changed, so a clash leaves
            // the state untouched. Keeping the node's own current name is allowed because its id
            // is excluded from the check.
            for (auto& n : m["nodes"])
                if (text_of(n, "name") == name && text_of(n, "id") != id)
                    taken = true;
            if (taken)
                return;
            for (auto& n : m["nodes"])
                if (text_of(n, "id") == id) {
                    n["name"] = name;
                    renamed = n;
                }
        });
        if (!saved)
            return std::unexpected(saved.error());
        if (taken)
            return api_error(409, "a peer named " + name + " is already on the mesh");
        if (renamed.is_null())
            return api_error(404, "no peer with id " + id);
        return node_of(renamed);
    }

    ApiResult<void> delete_node(const std::string& id) override
    {
        if (auto locked = check_unlocked(); !locked)
            return std::unexpected(locked.error());
        bool found = false;
        auto saved = m_store.update("mesh", [&](nlohmann::json& m) {
            auto& nodes = m["nodes"];
            // The loop returns right after the erase, because erasing invalidates the iterator;
            // only the first node with that id is removed.
            for (auto it = nodes.begin(); it != nodes.end(); ++it)
                if (text_of(*it, "id") == id) {
                    nodes.erase(it);
                    found = true;
                    return;
                }
        });
        if (!saved)
            return std::unexpected(saved.error());
        if (!found)
            return api_error(404, "no peer with id " + id);
        return {};
    }

private:
    // Guarantees an object holding the three arrays, so callers can range over m["users"],
    // m["nodes"] and m["preauth_keys"] even on an empty or malformed store.
    nlohmann::json state() const
    {
        auto m = m_store.get("mesh");
        if (!m.is_object())
            m = nlohmann::json::object();
        for (const char* list : { "users", "nodes", "preauth_keys" })
            if (!m[list].is_array())
                m[list] = nlohmann::json::array();
        return m;
    }

    // Returns kMeshLockedStatus (403), the status the routes treat as "admin key not held".
    ApiResult<void> check_unlocked() const
    {
        if (!m_authorized)
            return api_error(kMeshLockedStatus, "the mesh admin key is locked: authorize 1Password first");
        return {};
    }

    // The seed says how long ago things happened; the first run turns that
    // into times, so that the demo looks current whenever it is started
    // afresh.
    void settle_seed()
    {
        // Searching the dumped text is a cheap test for whether any relative field remains before
        // taking the store update.
        std::string unsettled = m_store.get("mesh").dump();
        if (unsettled.find("_ago") == std::string::npos && unsettled.find("expires_in_hours") == std::string::npos)
            return;
        long long now = m_now();
        (void)m_store.update("mesh", [&](nlohmann::json& m) {
            if (!m.is_object())
                return;
            for (auto& n : m["nodes"]) {
                if (auto days = n.find("created_days_ago"); days != n.end()) {
                    // created_days_ago 3 at now 1,000,000 becomes rfc3339(1,000,000 − 259,200).
                    // Each relative field is erased once it is converted, so the conversion
                    // happens only once.
                    n["created_at"] = rfc3339(now - days->get<long long>() * 86400);
                    n.erase("created_days_ago");
                }
                if (auto ago = n.find("last_seen_ago_s"); ago != n.end()) {
                    n["last_seen"] = rfc3339(now - ago->get<long long>());
                    n.erase("last_seen_ago_s");
                }
            }
            for (auto& k : m["preauth_keys"])
                if (auto hours = k.find("expires_in_hours"); hours != k.end()) {
                    // A non-numeric expires_in_hours turns into a null expiration, which key_of
                    // reads as a key that never expires.
                    k["expiration"] = hours->is_number() ? nlohmann::json(rfc3339(now + hours->get<long long>() * 3600)) : nlohmann::json();
                    k.erase("expires_in_hours");
                }
        });
    }

    MeshNode node_of(const nlohmann::json& n) const
    {
        MeshNode node;
        node.id = text_of(n, "id");
        node.name = text_of(n, "name");
        node.online = flag_of(n, "online");
        node.user = text_of(n, "user");
        node.user_email = text_of(n, "user_email");
        node.ipv4 = text_of(n, "ipv4");
        node.ipv6 = text_of(n, "ipv6");
        node.created_at = text_of(n, "created_at");
        // A peer that is online is being seen right now.
        node.last_seen = node.online ? rfc3339(m_now()) : text_of(n, "last_seen");
        if (auto tags = n.find("tags"); tags != n.end() && tags->is_array())
            for (auto& t : *tags)
                if (t.is_string())
                    node.tags.push_back(t.get<std::string>());
        return node;
    }

    // Static because, unlike node_of, it needs no clock.
    static PreauthKey key_of(const nlohmann::json& k)
    {
        PreauthKey key;
        key.user = text_of(k, "user");
        key.user_id = number_of(k, "user_id");
        key.key = text_of(k, "key");
        key.reusable = flag_of(k, "reusable");
        key.ephemeral = flag_of(k, "ephemeral");
        key.used = flag_of(k, "used");
        if (auto e = k.find("expiration"); e != k.end() && e->is_string())
            key.expiration = e->get<std::string>();
        return key;
    }

    SandboxStore& m_store;
    std::function<long long()> m_now;
    // Atomic because auth() and unlock() may read and write it from different request threads. It
    // starts false in every run.
    std::atomic<bool> m_authorized { false };
};

}

// The caller keeps ownership of the store, which must outlive the returned provider.
std::unique_ptr<MeshProvider> make_demo_mesh(SandboxStore& store, std::function<long long()> now)
{
    return std::make_unique<DemoMesh>(store, std::move(now));
}

}
