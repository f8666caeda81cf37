#include "secrets/keyring_backend.h"

// The one file that sees GLib: the Secret Service client library is C on
// top of it.
#include <libsecret/secret.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace vellmoor::host_api {

namespace {

const SecretSchema kSchema = {
    "org.vellmoor.Secret",
    SECRET_SCHEMA_NONE,
    {
        { "scope", SECRET_SCHEMA_ATTRIBUTE_STRING },
        { "name", SECRET_SCHEMA_ATTRIBUTE_STRING },
        { "notes", SECRET_SCHEMA_ATTRIBUTE_STRING },
        { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Takes ownership of a GError and turns it into its message.
std::string message_of(GError* error, std::string_view fallback)
{
    if (!error)
        return std::string(fallback);
    std::string text = error->message ? error->message : std::string(fallback);
    g_error_free(error);
    if (auto nl = text.find('\n'); nl != std::string::npos)
        text.resize(nl);
    return text;
}

// Without a session bus, the library would try to start one of its own
// (through X11 when a display is set); a service without one has no
// keyring, and says so.
bool session_bus_exists()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

class KeyringBackend final : public SecretBackend {
public:
    BackendState state() override
    {
        std::lock_guard lock(m_mutex);
        BackendState s;
        if (!session_bus_exists())
            return s;
        // A search is the cheapest call that reaches the service, and it
        // starts the keyring daemon where the bus knows how to.
        GError* error = nullptr;
        GList* found = secret_password_search_sync(&kSchema, SECRET_SEARCH_NONE, nullptr, &error, "scope", "-", nullptr);
        g_list_free_full(found, g_object_unref);
        if (error) {
            g_error_free(error);
            return s;
        }
        s.installed = true;
        s.ready = true;
        return s;
    }

    SecretResult<std::vector<std::string>> names(const SecretScope& scope) override
    {
        std::lock_guard lock(m_mutex);
        GError* error = nullptr;
        GList* found = secret_password_search_sync(&kSchema, SECRET_SEARCH_ALL, nullptr, &error, "scope", scope.id.c_str(), nullptr);
        if (error)
            return std::unexpected("keyring: " + message_of(error, "search failed"));
        std::vector<std::string> out;
        for (GList* item = found; item; item = item->next) {
            GHashTable* attributes = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(item->data));
            if (auto* name = static_cast<const char*>(g_hash_table_lookup(attributes, "name")))
                out.emplace_back(name);
            g_hash_table_unref(attributes);
        }
        g_list_free_full(found, g_object_unref);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    SecretResult<void> store(const SecretScope& scope, std::string_view name, const Secret& secret, std::string_view notes) override
    {
        std::lock_guard lock(m_mutex);
        std::string label = scope.label + ": " + std::string(name);
        std::string name_text(name);
        std::string notes_text(notes);
        GError* error = nullptr;
        // The service replaces an item only when every attribute matches;
        // one with other notes is found here and removed once the new one
        // is in place.
        GHashTable* same_name = secret_attributes_build(&kSchema, "scope", scope.id.c_str(), "name", name_text.c_str(), nullptr);
        GList* before = secret_service_search_sync(nullptr, &kSchema, same_name, SECRET_SEARCH_ALL, nullptr, &error);
        g_hash_table_unref(same_name);
        if (error)
            return std::unexpected("keyring: " + message_of(error, "search failed"));

        // The value goes over as bytes, so any text is kept exactly as typed.
        SecretValue* value = secret_value_new(secret.reveal().data(), static_cast<gssize>(secret.reveal().size()), "text/plain");
        GHashTable* attributes = secret_attributes_build(&kSchema, "scope", scope.id.c_str(), "name", name_text.c_str(), "notes", notes_text.c_str(), nullptr);
        gboolean ok = secret_service_store_sync(nullptr, &kSchema, attributes, SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error);
        g_hash_table_unref(attributes);
        secret_value_unref(value);
        if (!ok) {
            g_list_free_full(before, g_object_unref);
            return std::unexpected("keyring: " + message_of(error, "store failed"));
        }
        std::string stale;
        for (GList* item = before; item; item = item->next) {
            GHashTable* old = secret_item_get_attributes(SECRET_ITEM(item->data));
            auto* old_notes = static_cast<const char*>(g_hash_table_lookup(old, "notes"));
            bool replaced = old_notes && notes_text == old_notes;
            g_hash_table_unref(old);
            GError* gone = nullptr;
            if (!replaced && !secret_item_delete_sync(SECRET_ITEM(item->data), nullptr, &gone))
                stale = message_of(gone, "delete failed");
        }
        g_list_free_full(before, g_object_unref);
        if (!stale.empty())
            return std::unexpected("keyring: stored, but the previous copy stayed: " + stale);
        return {};
    }

    SecretResult<std::optional<Secret>> read(const SecretScope& scope, std::string_view name) override
    {
        std::lock_guard lock(m_mutex);
        std::string name_text(name);
        GError* error = nullptr;
        gchar* value = secret_password_lookup_sync(&kSchema, nullptr, &error, "scope", scope.id.c_str(), "name", name_text.c_str(), nullptr);
        if (error)
            return std::unexpected("keyring: " + message_of(error, "lookup failed"));
        if (!value)
            return std::optional<Secret> {};
        Secret secret { std::string(value) };
        secret_password_free(value);
        return std::optional<Secret>(std::move(secret));
    }

    SecretResult<bool> remove(const SecretScope& scope, std::string_view name) override
    {
        std::lock_guard lock(m_mutex);
        std::string name_text(name);
        GError* error = nullptr;
        gboolean removed = secret_password_clear_sync(&kSchema, nullptr, &error, "scope", scope.id.c_str(), "name", name_text.c_str(), nullptr);
        if (error)
            return std::unexpected("keyring: " + message_of(error, "delete failed"));
        return removed == TRUE;
    }

private:
    // The library's blocking calls each run their own main loop; one at a
    // time keeps them from meeting.
    std::mutex m_mutex;
};

}

std::unique_ptr<SecretBackend> make_keyring_backend()
{
    return std::make_unique<KeyringBackend>();
}

}
