#include "routes/routes.h"

#include "core/json_body.h"
#include "mesh/mesh_provider.h"
#include "mesh/mesh_rules.h"

namespace vellmoor::host_api {

namespace {

nlohmann::json node_json(const MeshNode& n)
{
    nlohmann::json j { { "id", n.id }, { "name", n.name }, { "online", n.online }, { "user", n.user }, { "tags", n.tags } };
    auto optional = [&](const char* key, const std::string& value) {
        if (!value.empty())
            j[key] = value;
    };
    optional("user_email", n.user_email);
    optional("ipv4", n.ipv4);
    optional("ipv6", n.ipv6);
    optional("created_at", n.created_at);
    optional("last_seen", n.last_seen);
    return j;
}

nlohmann::json key_json(const PreauthKey& k)
{
    return {
        { "user", k.user },
        { "user_id", k.user_id },
        { "key", k.key },
        { "ephemeral", k.ephemeral },
        { "reusable", k.reusable },
        { "used", k.used },
        { "expiration", k.expiration ? nlohmann::json(*k.expiration) : nlohmann::json() },
    };
}

// A read the console shows as "not available" while the key is locked; a
// control server that is down stays an error, so the page keeps what it had.
template<typename T, typename ToJson>
Response list_reply(const ApiResult<T>& result, const char* field, ToJson to_json)
{
    if (!result) {
        if (result.error().status == kMeshLockedStatus)
            return json_response(200, { { "available", false }, { "reason", result.error().message }, { field, nlohmann::json::array() } });
        return to_response(result.error());
    }
    nlohmann::json list = nlohmann::json::array();
    for (auto& item : *result)
        list.push_back(to_json(item));
    return json_response(200, { { "available", true }, { field, list } });
}

std::expected<long long, Response> user_id_field(const nlohmann::json& body)
{
    auto id = integer_field(body, "user_id");
    if (!id)
        return std::unexpected(id.error());
    if (!*id || **id < 1 || **id > (1LL << 53))
        return std::unexpected(error_response(400, "user_id must be a positive whole number"));
    return **id;
}

}

void register_mesh_routes(Router& r, Services& s)
{
    if (!s.mesh)
        return;
    MeshProvider& mesh = *s.mesh;

    r.add("GET", "/api/mesh/health", "Whether the mesh control server answers, its URL and endpoint", [&mesh](const RouteContext&) {
        MeshHealth h = mesh.health();
        nlohmann::json j { { "available", h.available }, { "url", h.url } };
        if (!h.endpoint.empty())
            j["endpoint"] = h.endpoint;
        return json_response(200, j);
    });

    r.add("GET", "/api/mesh/auth-status", "Whether the mesh admin key is held for this run", [&mesh](const RouteContext&) {
        MeshAuth a = mesh.auth();
        nlohmann::json j { { "authorized", a.authorized } };
        if (!a.account.empty())
            j["account"] = a.account;
        return json_response(200, j);
    });

    r.add("POST", "/api/mesh/unlock-1password", "Read the mesh admin key from 1Password (op read), kept in memory for this run", [&mesh](const RouteContext&) {
        UnlockOutcome u = mesh.unlock();
        nlohmann::json j { { "authorized", u.authorized } };
        if (!u.authorized)
            j["reason"] = u.reason;
        return json_response(200, j);
    });

    r.add("GET", "/api/mesh/nodes", "The peers on the mesh", [&mesh](const RouteContext&) {
        return list_reply(mesh.nodes(), "nodes", node_json);
    });

    r.add("GET", "/api/mesh/users", "The mesh's users", [&mesh](const RouteContext&) {
        auto users = mesh.users();
        if (!users)
            return to_response(users.error());
        nlohmann::json list = nlohmann::json::array();
        for (auto& u : *users) {
            nlohmann::json j { { "id", u.id }, { "name", u.name } };
            if (!u.email.empty())
                j["email"] = u.email;
            list.push_back(j);
        }
        return json_response(200, { { "users", list } });
    });

    r.add("GET", "/api/mesh/dns", "The mesh's DNS and relay settings", [&mesh](const RouteContext&) { return reply(mesh.dns()); });

    r.add("GET", "/api/mesh/preauthkeys", "Unused, unexpired enrolment keys", [&mesh](const RouteContext&) {
        return list_reply(mesh.preauth_keys(), "keys", key_json);
    });

    r.add("POST", "/api/mesh/preauthkeys", "Create an enrolment key: {user_id, expiration_hours (0 = never), reusable, ephemeral}", [&mesh](const RouteContext& c) {
        auto body = json_object_body(c.request);
        if (!body)
            return body.error();
        auto user_id = user_id_field(*body);
        if (!user_id)
            return user_id.error();
        auto hours = integer_field(*body, "expiration_hours");
        if (!hours)
            return hours.error();
        if (*hours && (**hours < 0 || **hours > 8760))
            return error_response(400, "expiration_hours must be between 0 (never) and 8760");
        auto reusable = bool_field(*body, "reusable");
        if (!reusable)
            return reusable.error();
        auto ephemeral = bool_field(*body, "ephemeral");
        if (!ephemeral)
            return ephemeral.error();
        PreauthKeyRequest request { *user_id, static_cast<int>(hours->value_or(24)), reusable->value_or(false), ephemeral->value_or(false) };
        auto made = mesh.create_preauth_key(request);
        if (!made)
            return to_response(made.error());
        nlohmann::json j = key_json(*made);
        j["install_cmd"] = install_command(mesh.health().url, made->key, mesh.client_installer());
        if (!made->expiration)
            j.erase("expiration");
        return json_response(200, j);
    });

    r.add("POST", "/api/mesh/preauthkeys/expire", "Revoke an unused enrolment key: {user_id, key}", [&mesh](const RouteContext& c) {
        auto body = json_object_body(c.request);
        if (!body)
            return body.error();
        auto user_id = user_id_field(*body);
        if (!user_id)
            return user_id.error();
        auto key = string_field(*body, "key");
        if (!key)
            return key.error();
        if (!*key || !is_preauth_key(**key))
            return error_response(400, "key must be a pre-auth key: 1 to 200 letters, digits, dashes or underscores");
        return reply(mesh.expire_preauth_key(*user_id, **key));
    });

    r.add("POST", "/api/mesh/nodes/{id}/rename", "Rename a peer: {name}", [&mesh](const RouteContext& c) {
        const std::string& id = c.param("id");
        if (!is_node_id(id))
            return error_response(400, "a peer id is a number");
        auto body = json_object_body(c.request);
        if (!body)
            return body.error();
        auto name = string_field(*body, "name");
        if (!name)
            return name.error();
        if (!*name)
            return error_response(400, "name is required");
        if (auto problem = node_name_problem(**name))
            return error_response(400, *problem);
        auto renamed = mesh.rename_node(id, **name);
        if (!renamed)
            return to_response(renamed.error());
        return json_response(200, node_json(*renamed));
    });

    r.add("DELETE", "/api/mesh/nodes/{id}", "Remove a peer from the mesh", [&mesh](const RouteContext& c) {
        const std::string& id = c.param("id");
        if (!is_node_id(id))
            return error_response(400, "a peer id is a number");
        return reply(mesh.delete_node(id));
    });
}

}
