#include "mesh/control_server_mesh.h"

#include "core/log_line.h"
#include "mesh/mesh_rules.h"
#include "secrets/password_manager_cli.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <optional>

namespace vellmoor::host_api {

namespace {

std::string text_of(const nlohmann::json& o, const char* key)
{
    auto it = o.find(key);
    if (it == o.end())
        return {};
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number_integer())
        return std::to_string(it->get<long long>());
    return {};
}

bool flag_of(const nlohmann::json& o, const char* key)
{
    auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

// Ids are 64-bit numbers, which the API writes as strings.
long long id_of(const nlohmann::json& o, const char* key)
{
    std::string text = text_of(o, key);
    if (!is_node_id(text) || text.size() > 15)
        return 0;
    return std::stoll(text);
}

// A time the server left at its zero value means "never".
std::string time_of(const nlohmann::json& o, const char* key)
{
    std::string t = text_of(o, key);
    return t.starts_with("0001-") ? std::string() : t;
}

// The first line of the server's own words: the "message" of its JSON
// error, or its plain text.
std::string server_message(const std::string& body)
{
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    std::string text = parsed.is_object() && parsed.contains("message") && parsed["message"].is_string() ? parsed["message"].get<std::string>() : body;
    if (auto nl = text.find('\n'); nl != std::string::npos)
        text.resize(nl);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text.size() > 300 ? text.substr(0, 300) : text;
}

class ControlServerMesh final : public MeshProvider {
public:
    ControlServerMesh(MeshConfig config, std::shared_ptr<PasswordManagerCli> cli, ControlServerTransport transport, std::function<long long()> now)
        : m_config(std::move(config))
        , m_cli(std::move(cli))
        , m_transport(std::move(transport))
        , m_now(now ? std::move(now) : [] { return static_cast<long long>(std::time(nullptr)); })
    {
        while (m_config.url.ends_with('/'))
            m_config.url.pop_back();
    }

    MeshHealth health() override
    {
        MeshHealth h { false, m_config.url, m_config.endpoint };
        if (m_config.url.empty())
            return h;
        auto reply = m_transport({ "GET", m_config.url + "/health", {}, nullptr, std::min(m_config.timeout, std::chrono::milliseconds(3'000)) });
        h.available = reply && reply->status >= 200 && reply->status < 300;
        return h;
    }

    ClientInstaller client_installer() override { return m_config.installer; }

    MeshAuth auth() override
    {
        std::lock_guard lock(m_key_mutex);
        return { m_key.has_value(), m_cli ? m_cli->config().account : std::string() };
    }

    UnlockOutcome unlock() override
    {
        // One unlock at a time: a second caller waits for the first and then
        // finds the key in place.
        std::lock_guard unlocking(m_unlock_mutex);
        if (auth().authorized)
            return { true, {} };
        if (m_config.url.empty())
            return { false, "no mesh control server is configured (mesh.url in the host API's config file)" };
        if (m_config.admin_key_ref.empty())
            return { false, "no admin key reference is configured (mesh.admin_key_ref in the host API's config file)" };
        if (!m_cli)
            return { false, std::string(kPasswordManagerMissing) };
        auto key = m_cli->read(m_config.admin_key_ref);
        if (!key)
            return { false, key.error() };
        std::lock_guard lock(m_key_mutex);
        m_key = std::move(*key);
        log_line("mesh admin key unlocked for this run");
        return { true, {} };
    }

    ApiResult<std::vector<MeshNode>> nodes() override
    {
        auto answer = call("GET", "/api/v1/node");
        if (!answer)
            return std::unexpected(answer.error());
        std::vector<MeshNode> out;
        if (auto list = answer->find("nodes"); list != answer->end() && list->is_array())
            for (auto& n : *list)
                if (n.is_object())
                    out.push_back(node_of(n));
        return out;
    }

    ApiResult<std::vector<MeshUser>> users() override
    {
        auto answer = call("GET", "/api/v1/user");
        if (!answer)
            return std::unexpected(answer.error());
        std::vector<MeshUser> out;
        if (auto list = answer->find("users"); list != answer->end() && list->is_array())
            for (auto& u : *list)
                if (u.is_object() && id_of(u, "id") > 0)
                    out.push_back({ id_of(u, "id"), text_of(u, "name"), text_of(u, "email") });
        return out;
    }

    ApiResult<nlohmann::json> dns() override
    {
        if (m_config.dns.is_null())
            return api_error(404, "the mesh's DNS settings are not configured (mesh.dns in the host API's config file)");
        return read_dns_settings(m_config.dns);
    }

    ApiResult<std::vector<PreauthKey>> preauth_keys() override
    {
        auto people = users();
        if (!people)
            return std::unexpected(people.error());
        std::vector<PreauthKey> out;
        long long now = m_now();
        for (auto& u : *people) {
            auto answer = call("GET", "/api/v1/preauthkey?user=" + std::to_string(u.id));
            if (!answer)
                return std::unexpected(answer.error());
            if (auto list = answer->find("preAuthKeys"); list != answer->end() && list->is_array())
                for (auto& k : *list) {
                    if (!k.is_object())
                        continue;
                    PreauthKey key = key_of(k, u);
                    if (!key.used && (!key.expiration || parse_rfc3339(*key.expiration).value_or(0) > now))
                        out.push_back(std::move(key));
                }
        }
        return out;
    }

    ApiResult<PreauthKey> create_preauth_key(const PreauthKeyRequest& r) override
    {
        nlohmann::json body {
            { "user", std::to_string(r.user_id) },
            { "reusable", r.reusable },
            { "ephemeral", r.ephemeral },
            { "aclTags", nlohmann::json::array() },
        };
        if (r.expiration_hours > 0)
            body["expiration"] = rfc3339(m_now() + r.expiration_hours * 3600LL);
        auto answer = call("POST", "/api/v1/preauthkey", body);
        if (!answer)
            return std::unexpected(answer.error());
        auto made = answer->find("preAuthKey");
        if (made == answer->end() || !made->is_object() || !is_preauth_key(text_of(*made, "key")))
            return api_error(502, "the control server answered without the new key");
        MeshUser owner { r.user_id, {}, {} };
        PreauthKey key = key_of(*made, owner);
        if (key.user.empty())
            key.user = std::to_string(r.user_id);
        return key;
    }

    ApiResult<void> expire_preauth_key(long long user_id, const std::string& key) override
    {
        auto answer = call("POST", "/api/v1/preauthkey/expire", nlohmann::json { { "user", std::to_string(user_id) }, { "key", key } });
        if (!answer)
            return std::unexpected(answer.error());
        return {};
    }

    ApiResult<MeshNode> rename_node(const std::string& id, const std::string& name) override
    {
        // Both were checked to be plain words before they reach a path.
        auto answer = call("POST", "/api/v1/node/" + id + "/rename/" + name);
        if (!answer)
            return std::unexpected(answer.error());
        auto node = answer->find("node");
        if (node == answer->end() || !node->is_object())
            return MeshNode { id, name };
        return node_of(*node);
    }

    ApiResult<void> delete_node(const std::string& id) override
    {
        auto answer = call("DELETE", "/api/v1/node/" + id);
        if (!answer)
            return std::unexpected(answer.error());
        return {};
    }

private:
    ApiResult<nlohmann::json> call(const std::string& method, const std::string& path, const nlohmann::json& body = nullptr)
    {
        if (m_config.url.empty())
            return api_error(503, "no mesh control server is configured");
        std::optional<Secret> key;
        {
            std::lock_guard lock(m_key_mutex);
            if (!m_key)
                return api_error(kMeshLockedStatus, "the mesh admin key is locked: authorize 1Password first");
            key = m_key->clone();
        }
        ControlServerCall c { method, m_config.url + path, body.is_null() ? std::string() : body.dump(), &*key, m_config.timeout };
        auto reply = m_transport(c);
        if (!reply)
            return api_error(502, "cannot reach " + url_host(m_config.url) + ": " + scrub(reply.error(), *key));
        long status = reply->status;
        std::string said = scrub(server_message(reply->body), *key);
        if (status == 401 || status == 403) {
            forget(*key);
            return api_error(kMeshLockedStatus, "the control server refused the admin key (" + std::to_string(status) + "); authorize 1Password again");
        }
        if (status == 400 || status == 404 || status == 409)
            return api_error(static_cast<int>(status), said.empty() ? "the control server refused the request (" + std::to_string(status) + ")" : said);
        if (status < 200 || status >= 300)
            return api_error(502, "the control server answered " + std::to_string(status) + (said.empty() ? std::string() : ": " + said));
        if (reply->body.empty())
            return nlohmann::json::object();
        auto parsed = nlohmann::json::parse(reply->body, nullptr, false);
        if (!parsed.is_object())
            return api_error(502, "the control server answered something other than a JSON object");
        return parsed;
    }

    // Drops the key the server refused, unless another unlock replaced it
    // meanwhile.
    void forget(const Secret& refused)
    {
        std::lock_guard lock(m_key_mutex);
        if (m_key && m_key->reveal() == refused.reveal()) {
            m_key.reset();
            log_line("the mesh control server refused the admin key; it is forgotten until the next unlock");
        }
    }

    static MeshNode node_of(const nlohmann::json& n)
    {
        MeshNode node;
        node.id = text_of(n, "id");
        node.name = text_of(n, "givenName");
        if (node.name.empty())
            node.name = text_of(n, "name");
        node.online = flag_of(n, "online");
        if (auto user = n.find("user"); user != n.end() && user->is_object()) {
            node.user = text_of(*user, "name");
            node.user_email = text_of(*user, "email");
        }
        if (auto ips = n.find("ipAddresses"); ips != n.end() && ips->is_array())
            for (auto& ip : *ips) {
                if (!ip.is_string())
                    continue;
                auto text = ip.get<std::string>();
                std::string& slot = text.find(':') == std::string::npos ? node.ipv4 : node.ipv6;
                if (slot.empty())
                    slot = text;
            }
        node.created_at = time_of(n, "createdAt");
        node.last_seen = time_of(n, "lastSeen");
        for (const char* list : { "forcedTags", "validTags", "tags" })
            if (auto tags = n.find(list); tags != n.end() && tags->is_array())
                for (auto& t : *tags)
                    if (t.is_string() && std::find(node.tags.begin(), node.tags.end(), t.get<std::string>()) == node.tags.end())
                        node.tags.push_back(t.get<std::string>());
        return node;
    }

    static PreauthKey key_of(const nlohmann::json& k, const MeshUser& owner)
    {
        PreauthKey key;
        key.user = owner.name;
        key.user_id = owner.id;
        if (auto user = k.find("user"); user != k.end()) {
            if (user->is_object()) {
                if (auto name = text_of(*user, "name"); !name.empty())
                    key.user = name;
            } else if (user->is_string() && key.user.empty()) {
                key.user = user->get<std::string>();
            }
        }
        key.key = text_of(k, "key");
        key.reusable = flag_of(k, "reusable");
        key.ephemeral = flag_of(k, "ephemeral");
        key.used = flag_of(k, "used");
        if (auto t = time_of(k, "expiration"); !t.empty())
            key.expiration = t;
        return key;
    }

    MeshConfig m_config;
    std::shared_ptr<PasswordManagerCli> m_cli;
    ControlServerTransport m_transport;
    std::function<long long()> m_now;
    std::mutex m_unlock_mutex; // one unlock at a time
    std::mutex m_key_mutex;    // guards m_key
    std::optional<Secret> m_key;
};

}

std::unique_ptr<MeshProvider> make_control_server_mesh(MeshConfig config, std::shared_ptr<PasswordManagerCli> cli, ControlServerTransport transport,
    std::function<long long()> now)
{
    return std::make_unique<ControlServerMesh>(std::move(config), std::move(cli), std::move(transport), std::move(now));
}

}
