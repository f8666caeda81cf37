#include "routes/routes.h"

#include "core/json_body.h"
#include "secrets/secret_store.h"

namespace vellmoor::host_api {

void register_credential_routes(Router& r, Services& s)
{
    if (!s.secrets)
        return;
    SecretStore& store = *s.secrets;

    r.add("GET", "/api/credentials/status", "Whether the keyring and 1Password can hold credentials", [&store](const RouteContext&) {
        SecretStoreStatus st = store.status();
        return json_response(200, {
            { "gnome_keyring", st.keyring.ready },
            { "onepassword",
                {
                    { "installed", st.password_manager.installed },
                    { "signed_in", st.password_manager.ready },
                    { "account", st.password_manager.account },
                    { "vault", st.password_manager.vault },
                } },
        });
    });

    r.add("GET", "/api/credentials", "The stored credentials by name, and where each is kept (never a secret)", [&store](const RouteContext&) {
        nlohmann::json list = nlohmann::json::array();
        for (auto& c : store.list(credential_scope()))
            list.push_back({ { "name", c.name }, { "gnome", c.in_keyring }, { "op", c.in_password_manager } });
        return json_response(200, list);
    });

    r.add("POST", "/api/credentials", "Store a credential in the keyring and 1Password: {name, secret, notes}", [&store](const RouteContext& c) {
        auto body = json_object_body(c.request);
        if (!body)
            return body.error();
        auto name = string_field(*body, "name");
        if (!name)
            return name.error();
        auto secret = string_field(*body, "secret");
        if (!secret)
            return secret.error();
        auto notes = string_field(*body, "notes");
        if (!notes)
            return notes.error();
        if (!*name || (*name)->empty())
            return error_response(400, "name is required");
        if (auto problem = secret_name_problem(**name))
            return error_response(400, *problem);
        if (!*secret || (*secret)->empty())
            return error_response(400, "secret is required");
        if ((*secret)->size() > kSecretMaxBytes)
            return error_response(400, "secret must be at most 8192 bytes");
        if (notes->value_or("").size() > kSecretNotesMaxBytes)
            return error_response(400, "notes must be at most 1024 bytes");
        Secret value(std::move(**secret));
        wipe((*body)["secret"].get_ref<std::string&>());
        auto added = store.add(credential_scope(), **name, value, notes->value_or(""));
        if (!added)
            return to_response(added.error());
        return json_response(200, {
            { "name", added->name },
            { "results", { { "gnome", added->keyring }, { "op", added->password_manager } } },
        });
    });

    r.add("DELETE", "/api/credentials/{name}", "Delete a credential from both places", [&store](const RouteContext& c) {
        return reply(store.remove(credential_scope(), c.param("name")));
    });
}

}
